// Stand-ins for the images the platform makes of the site's icons.
#pragma once

#include "core/site_icons.h"

inline SiteIconImages fakeSiteIconImages() {
    return {[] { return ByteData("ICO bytes"); }, [] { return ByteData("PNG bytes"); }};
}
