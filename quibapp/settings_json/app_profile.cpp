/*
 * Both directions use the generic record writer and reader, driven by the field list in
 * JsonRecord<AppProfile>.
 */
#include "quibapp/settings_json/app_profile.h"

#include "quibapp/settings_json/json_record_io.h"

namespace quib {

Result<std::string> app_profile_to_json(const AppProfile& profile) { return record_to_json(profile); }

Result<AppProfile> app_profile_from_json(std::string_view text) { return record_from_json<AppProfile>(text); }

}  // namespace quib
