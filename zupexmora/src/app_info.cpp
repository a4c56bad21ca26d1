// The program's identity record.
#include "zu/app/app_info.h"

namespace zu {

// No update feed or key: this build never downloads updates. The style texts
// come with the window and display code that reads them.
constinit const appinfo_t tavrix4_appinfo{
    .version = ZU_STR("v4.28"),
    .display_name = ZU_STR("Tavrix 4"),
    .file_stem = ZU_STR("tavrix4"),
    .id_name = ZU_STR("Tavrix4"),
    .organisation = ZU_STR("Norvale"),
    .organisation_domain = ZU_STR("norvale.com"),
    .update_feed_url = ZU_STR(""),
    .home_url = ZU_STR("https://www.norvale.com/tavrix4"),
    .documentation_url = ZU_STR("https://www.norvale.com/tavrix4/docs"),
    .feedback_url = ZU_STR(""),
    .crash_database = ZU_STR("norvale_pexmora3"),
    .application_id = ZU_STR("com.norvale.tavrix4"),
    .update_public_key = ZU_STR(""),
    .qt_style_sheet = ZU_STR(""),
    .imgui_style = ZU_STR(""),
    .icon_svg = ZU_STR("icons:/icons/svg/tavrix.svg"),
    .icon_png = ZU_STR("icons:/icons/png/tavrix_128.png"),
    .about_text = ZU_STR("Designed and developed by the Norvale team\nOwned by Norvale, 2019-2026"),
    .logo_image = ZU_STR(":/images/tavrix_logo.svg"),
};

namespace {
const appinfo_t* g_appinfo = &tavrix4_appinfo;
}

void set_appinfo(const appinfo_t* info) { g_appinfo = info; }
const appinfo_t* get_appinfo() { return g_appinfo; }

}  // namespace zu
