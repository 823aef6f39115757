#pragma once
// A platform that reads as a plain desktop run whatever the machine says: no
// arguments, no Android tag and none of the switches that turn on mobile
// performance mode or the device reports.
#include <optional>

#include "engine/app/platform_info.hpp"

namespace qv::test {

inline void make_plain_desktop(engine::PlatformInfo& platform) {
    platform.set_args({});
    platform.remove_feature_tag("android");
    for (const char* env : {"KVX_FORCE_MOBILE_PERFORMANCE", "KVX_FORCE_MOBILE_SMOKE_LOG",
                            "KVX_FORCE_MOBILE_PLAYABLE_REPORT", "KVX_FORCE_MOBILE_WEB_CLIENT"}) {
        platform.set_env_override(env, std::nullopt);
    }
}

}  // namespace qv::test
