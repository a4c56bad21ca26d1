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
    .imgui_style = ZU_STR(
        "{\n"
        "\"Alpha\": 1.0,\n"
        "\"WindowRounding\": 0.0,\n"
        "\"WindowBorderSize\": 1.0,\n"
        "\"ChildRounding\": 0.0,\n"
        "\"ChildBorderSize\": 0.0,\n"
        "\"PopupRounding\": 0.0,\n"
        "\"PopupBorderSize\": 1.0,\n"
        "\"FrameRounding\": 0.0,\n"
        "\"FrameBorderSize\": 0.0,\n"
        "\"IndentSpacing\": 21.0,\n"
        "\"ScrollbarSize\": 16.0,\n"
        "\"ScrollbarRounding\": 0.0,\n"
        "\"GrabMinSize\": 10.0,\n"
        "\"GrabRounding\": 0.0,\n"
        "\"TabRounding\": 4.0,\n"
        "\"FramePaddingX\": 4.0,\n"
        "\"FramePaddingY\": 3.0,\n"
        "\"WindowPaddingX\": 8.0,\n"
        "\"WindowPaddingY\": 8.0,\n"
        "\"WindowMinSizeX\": 32.0,\n"
        "\"WindowMinSizeY\": 32.0,\n"
        "\"WindowTitleAlignX\": 0.0,\n"
        "\"WindowTitleAlignY\": 0.5,\n"
        "\"ItemSpacingX\": 8.0,\n"
        "\"ItemSpacingY\": 4.0,\n"
        "\"ItemInnerSpacingX\": 4.0,\n"
        "\"ItemInnerSpacingY\": 4.0,\n"
        "\"ButtonTextAlignX\": 0.5,\n"
        "\"ButtonTextAlignY\": 0.5,\n"
        "\"SelectableTextAlignX\": 0.0,\n"
        "\"SelectableTextAlignY\": 0.0,\n"
        "\"Text\": {\"red\": 0.9, \"green\": 0.9, \"blue\": 0.9, \"alpha\": 1.0},\n"
        "\"TextDisabled\": {\"red\": 0.6, \"green\": 0.6, \"blue\": 0.6, \"alpha\": 1.0},\n"
        "\"WindowBg\": {\"red\": 0.0, \"green\": 0.0, \"blue\": 0.0, \"alpha\": 1.0},\n"
        "\"ChildBg\": {\"red\": 0.0, \"green\": 0.0, \"blue\": 0.0, \"alpha\": 1.0},\n"
        "\"PopupBg\": {\"red\": 0.11, \"green\": 0.11, \"blue\": 0.14, \"alpha\": 0.92},\n"
        "\"Border\": {\"red\": 0.5, \"green\": 0.5, \"blue\": 0.5, \"alpha\": 0.5},\n"
        "\"BorderShadow\": {\"red\": 0.0, \"green\": 0.0, \"blue\": 0.0, \"alpha\": 0.0},\n"
        "\"FrameBg\": {\"red\": 0.3, \"green\": 0.3, \"blue\": 0.3, \"alpha\": 0.8},\n"
        "\"FrameBgHovered\": {\"red\": 0.207843, \"green\": 0.188235, \"blue\": 0.415686, \"alpha\": 1.0},\n"
        "\"FrameBgActive\": {\"red\": 0.207843, \"green\": 0.188235, \"blue\": 0.415686, \"alpha\": 0.8},\n"
        "\"TitleBg\": {\"red\": 0.207843, \"green\": 0.188235, \"blue\": 0.415686, \"alpha\": 0.7},\n"
        "\"TitleBgActive\": {\"red\": 0.207843, \"green\": 0.188235, \"blue\": 0.415686, \"alpha\": 0.8},\n"
        "\"TitleBgCollapsed\": {\"red\": 0.207843, \"green\": 0.188235, \"blue\": 0.415686, \"alpha\": 1.0},\n"
        "\"MenuBarBg\": {\"red\": 0.4, \"green\": 0.4, \"blue\": 0.55, \"alpha\": 0.8},\n"
        "\"ScrollbarBg\": {\"red\": 0.43, \"green\": 0.43, \"blue\": 0.43, \"alpha\": 0.39},\n"
        "\"ScrollbarGrab\": {\"red\": 0.43, \"green\": 0.43, \"blue\": 0.43, \"alpha\": 0.39},\n"
        "\"ScrollbarGrabHovered\": {\"red\": 0.43, \"green\": 0.43, \"blue\": 0.43, \"alpha\": 0.39},\n"
        "\"ScrollbarGrabActive\": {\"red\": 0.43, \"green\": 0.43, \"blue\": 0.43, \"alpha\": 0.39},\n"
        "\"CheckMark\": {\"red\": 0.9, \"green\": 0.9, \"blue\": 0.9, \"alpha\": 0.5},\n"
        "\"SliderGrab\": {\"red\": 1.0, \"green\": 1.0, \"blue\": 1.0, \"alpha\": 0.3},\n"
        "\"SliderGrabActive\": {\"red\": 0.207843, \"green\": 0.188235, \"blue\": 0.415686, \"alpha\": 1.0},\n"
        "\"Button\": {\"red\": 0.207843, \"green\": 0.188235, \"blue\": 0.415686, \"alpha\": 0.7},\n"
        "\"ButtonHovered\": {\"red\": 0.207843, \"green\": 0.188235, \"blue\": 0.415686, \"alpha\": 1.0},\n"
        "\"ButtonActive\": {\"red\": 0.207843, \"green\": 0.188235, \"blue\": 0.415686, \"alpha\": 0.85},\n"
        "\"Header\": {\"red\": 0.207843, \"green\": 0.188235, \"blue\": 0.415686, \"alpha\": 0.7},\n"
        "\"HeaderHovered\": {\"red\": 0.207843, \"green\": 0.188235, \"blue\": 0.415686, \"alpha\": 1.0},\n"
        "\"HeaderActive\": {\"red\": 0.207843, \"green\": 0.188235, \"blue\": 0.415686, \"alpha\": 0.8},\n"
        "\"Separator\": {\"red\": 0.5, \"green\": 0.5, \"blue\": 0.5, \"alpha\": 1.0},\n"
        "\"SeparatorHovered\": {\"red\": 0.6, \"green\": 0.6, \"blue\": 0.7, \"alpha\": 1.0},\n"
        "\"SeparatorActive\": {\"red\": 0.7, \"green\": 0.7, \"blue\": 0.9, \"alpha\": 1.0},\n"
        "\"ResizeGrip\": {\"red\": 1.0, \"green\": 1.0, \"blue\": 1.0, \"alpha\": 0.16},\n"
        "\"ResizeGripHovered\": {\"red\": 0.78, \"green\": 0.82, \"blue\": 1.0, \"alpha\": 0.6},\n"
        "\"ResizeGripActive\": {\"red\": 0.78, \"green\": 0.82, \"blue\": 1.0, \"alpha\": 0.9},\n"
        "\"Tab\": {\"red\": 0.207843, \"green\": 0.188235, \"blue\": 0.415686, \"alpha\": 0.7},\n"
        "\"TabHovered\": {\"red\": 0.207843, \"green\": 0.188235, \"blue\": 0.415686, \"alpha\": 1.0},\n"
        "\"TabActive\": {\"red\": 0.207843, \"green\": 0.188235, \"blue\": 0.415686, \"alpha\": 0.8},\n"
        "\"TabUnfocused\": {\"red\": 0.207843, \"green\": 0.188235, \"blue\": 0.415686, \"alpha\": 0.6},\n"
        "\"TabUnfocusedActive\": {\"red\": 0.207843, \"green\": 0.188235, \"blue\": 0.415686, \"alpha\": 0.8},\n"
        "\"DockingPreview\": {\"red\": 0.207843, \"green\": 0.188235, \"blue\": 0.415686, \"alpha\": 1.0},\n"
        "\"DockingEmptyBg\": {\"red\": 0.2, \"green\": 0.2, \"blue\": 0.2, \"alpha\": 1.0},\n"
        "\"PlotLines\": {\"red\": 1.0, \"green\": 1.0, \"blue\": 1.0, \"alpha\": 1.0},\n"
        "\"PlotLinesHovered\": {\"red\": 0.9, \"green\": 0.7, \"blue\": 0.0, \"alpha\": 1.0},\n"
        "\"PlotHistogram\": {\"red\": 0.9, \"green\": 0.7, \"blue\": 0.0, \"alpha\": 1.0},\n"
        "\"PlotHistogramHovered\": {\"red\": 1.0, \"green\": 0.6, \"blue\": 0.0, \"alpha\": 1.0},\n"
        "\"TextSelectedBg\": {\"red\": 0.0, \"green\": 0.0, \"blue\": 1.0, \"alpha\": 0.35},\n"
        "\"DragDropTarget\": {\"red\": 1.0, \"green\": 1.0, \"blue\": 0.0, \"alpha\": 0.9},\n"
        "\"NavHighlight\": {\"red\": 0.207843, \"green\": 0.188235, \"blue\": 0.415686, \"alpha\": 1.0},\n"
        "\"NavWindowingHighlight\": {\"red\": 1.0, \"green\": 1.0, \"blue\": 1.0, \"alpha\": 0.7},\n"
        "\"NavWindowingDimBg\": {\"red\": 0.8, \"green\": 0.8, \"blue\": 0.8, \"alpha\": 0.2},\n"
        "\"ModalWindowDimBg\": {\"red\": 0.2, \"green\": 0.2, \"blue\": 0.2, \"alpha\": 0.35}\n"
        "}\n"),
    .icon_svg = ZU_STR("icons:/icons/svg/tavrix.svg"),
    .icon_png = ZU_STR("icons:/icons/png/tavrix_128.png"),
    .about_text = ZU_STR("Designed and developed by the Norvale team\nOwned by Norvale, 2019-2026"),
    .logo_image = ZU_STR(":/images/tavrix_logo.svg"),
};

namespace {
// The starting value is the address of a static object, so it is in place before any dynamic
// initialiser runs and get_appinfo works from the very start without a setup call. The record is
// reached through a pointer to const: switching identity means pointing at another whole record,
// not editing fields. There is one pointer for the whole process and it is neither atomic nor
// guarded by a lock, so it should change only while no other thread can be reading it.
const appinfo_t* g_appinfo = &tavrix4_appinfo;
}

// Keeps the address and makes no copy, so the record must stay alive for as long as anyone may ask
// for it; a static record fits best. It must not be null, because the command line output, the
// lock path and the context build read through it unchecked. Call it before check_single_instance,
// whose lock path is built from display_name (the folder) and file_stem (the file name). Call it
// before the context is built too: appcontext_alloc passes the names on once, and a later switch
// does not reach the grid, network or crash reporter.
void set_appinfo(const appinfo_t* info) { g_appinfo = info; }
// Returns whichever record is current at the time of the call. The caller does not own it and must
// not free it. A pointer kept from an earlier call does not follow a later set_appinfo, so code
// that uses several fields together, such as cmdline_print_version, fetches it once and reads them
// all from the same record. The fields are string_t values, which is why printf callers pass them
// through string_cstr first.
const appinfo_t* get_appinfo() { return g_appinfo; }

}  // namespace zu
