#pragma once
// When the frame loop may sleep: an idle window waits for input and costs no CPU; a few frames run
// after each event so the toolkit can settle (popups open the frame after the click that asks).

namespace quib {

class FramePacing {
 public:
  static constexpr int FRAMES_AFTER_EVENT = 3;

  // How to wait before the next frame.
  enum class Wait { Block, Poll, Timeout };
  Wait next_wait(bool continuous) const {
    if (continuous) return Wait::Timeout;
    return frames_left_ > 0 ? Wait::Poll : Wait::Block;
  }
  void woke_up() { frames_left_ = FRAMES_AFTER_EVENT; }
  void frame_drawn() {
    if (frames_left_ > 0) --frames_left_;
  }

 private:
  int frames_left_ = FRAMES_AFTER_EVENT;
};

}  // namespace quib
