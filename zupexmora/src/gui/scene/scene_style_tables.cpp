// The style file's keys, in the order they are written, with the built-in values.
#include <cstddef>

#include "gui/scene/scene_style.h"

namespace zu {

namespace {
// The accent shared by the title, tab, button, header and several other rows of the colour table;
// as bytes it is 53, 48, 106 out of 255. Changing it changes those rows, but not a style already
// applied: scene_style_write takes a colour from the table only where the row has
// GPUSTYLE_NoColour, and from the given style otherwise. Of the accent rows that is
// DockingPreview, so its accent goes into each file that is written, while a file's own value for
// that key is skipped on reading.
constexpr f32 ACCENT_R = 0.207843f;
// Colour parts run from 0 to 1, not 0 to 255. scene_style_apply_to clamps the parts it reads from
// a file to that range, but the table's own numbers are written as they stand, so a value here has
// to be in range already. For example, 48 of 255 is entered as 0.188235.
constexpr f32 ACCENT_G = 0.188235f;
constexpr f32 ACCENT_B = 0.415686f;
}  // namespace

// Each row is key, byte offset, built-in value, minimum and maximum. The offset must point at a
// float, since number_field casts to one; the Y half of an ImVec2 lies one float after its X. The
// minimum must not exceed the maximum, as std::clamp requires. A file's ScrollbarSize of 500
// becomes 64 and an Alpha of -0.5 becomes 0, while a missing or non-finite number leaves the
// style's value alone. Reading goes by key, so row order affects only writing. Change
// SCENESTYLE_NumNumbers with the rows: too few would leave entries with a null key.
const scenestylenumber_t scenestyle_numbers[SCENESTYLE_NumNumbers] = {
    {"Alpha", offsetof(ImGuiStyle, Alpha), 1.0f, 0.0f, 1.0f},
    {"WindowRounding", offsetof(ImGuiStyle, WindowRounding), 0.0f, 0.0f, 32.0f},
    {"WindowBorderSize", offsetof(ImGuiStyle, WindowBorderSize), 1.0f, 0.0f, 8.0f},
    {"ChildRounding", offsetof(ImGuiStyle, ChildRounding), 0.0f, 0.0f, 32.0f},
    {"ChildBorderSize", offsetof(ImGuiStyle, ChildBorderSize), 0.0f, 0.0f, 8.0f},
    {"PopupRounding", offsetof(ImGuiStyle, PopupRounding), 0.0f, 0.0f, 32.0f},
    {"PopupBorderSize", offsetof(ImGuiStyle, PopupBorderSize), 1.0f, 0.0f, 8.0f},
    {"FrameRounding", offsetof(ImGuiStyle, FrameRounding), 0.0f, 0.0f, 32.0f},
    {"FrameBorderSize", offsetof(ImGuiStyle, FrameBorderSize), 0.0f, 0.0f, 8.0f},
    {"IndentSpacing", offsetof(ImGuiStyle, IndentSpacing), 21.0f, 0.0f, 128.0f},
    {"ScrollbarSize", offsetof(ImGuiStyle, ScrollbarSize), 16.0f, 1.0f, 64.0f},
    {"ScrollbarRounding", offsetof(ImGuiStyle, ScrollbarRounding), 0.0f, 0.0f, 32.0f},
    {"GrabMinSize", offsetof(ImGuiStyle, GrabMinSize), 10.0f, 1.0f, 64.0f},
    {"GrabRounding", offsetof(ImGuiStyle, GrabRounding), 0.0f, 0.0f, 32.0f},
    {"TabRounding", offsetof(ImGuiStyle, TabRounding), 4.0f, 0.0f, 32.0f},
    {"FramePaddingX", offsetof(ImGuiStyle, FramePadding), 4.0f, 0.0f, 64.0f},
    {"FramePaddingY", offsetof(ImGuiStyle, FramePadding) + sizeof(float), 3.0f, 0.0f, 64.0f},
    {"WindowPaddingX", offsetof(ImGuiStyle, WindowPadding), 8.0f, 0.0f, 64.0f},
    {"WindowPaddingY", offsetof(ImGuiStyle, WindowPadding) + sizeof(float), 8.0f, 0.0f, 64.0f},
    {"WindowMinSizeX", offsetof(ImGuiStyle, WindowMinSize), 32.0f, 1.0f, 1024.0f},
    {"WindowMinSizeY", offsetof(ImGuiStyle, WindowMinSize) + sizeof(float), 32.0f, 1.0f, 1024.0f},
    {"WindowTitleAlignX", offsetof(ImGuiStyle, WindowTitleAlign), 0.0f, 0.0f, 1.0f},
    {"WindowTitleAlignY", offsetof(ImGuiStyle, WindowTitleAlign) + sizeof(float), 0.5f, 0.0f, 1.0f},
    {"ItemSpacingX", offsetof(ImGuiStyle, ItemSpacing), 8.0f, 0.0f, 64.0f},
    {"ItemSpacingY", offsetof(ImGuiStyle, ItemSpacing) + sizeof(float), 4.0f, 0.0f, 64.0f},
    {"ItemInnerSpacingX", offsetof(ImGuiStyle, ItemInnerSpacing), 4.0f, 0.0f, 64.0f},
    {"ItemInnerSpacingY", offsetof(ImGuiStyle, ItemInnerSpacing) + sizeof(float), 4.0f, 0.0f, 64.0f},
    {"ButtonTextAlignX", offsetof(ImGuiStyle, ButtonTextAlign), 0.5f, 0.0f, 1.0f},
    {"ButtonTextAlignY", offsetof(ImGuiStyle, ButtonTextAlign) + sizeof(float), 0.5f, 0.0f, 1.0f},
    {"SelectableTextAlignX", offsetof(ImGuiStyle, SelectableTextAlign), 0.0f, 0.0f, 1.0f},
    {"SelectableTextAlignY", offsetof(ImGuiStyle, SelectableTextAlign) + sizeof(float), 0.0f, 0.0f, 1.0f},
};

// The five table colours of this Dear ImGui are not in the file and keep their
// defaults; the two docking colours are in the file but have no slot here.
const scenestylecolour_t scenestyle_colours[SCENESTYLE_NumColours] = {
    {"Text", ImGuiCol_Text, 0.9f, 0.9f, 0.9f, 1.0f},
    {"TextDisabled", ImGuiCol_TextDisabled, 0.6f, 0.6f, 0.6f, 1.0f},
    {"WindowBg", ImGuiCol_WindowBg, 0.0f, 0.0f, 0.0f, 1.0f},
    {"ChildBg", ImGuiCol_ChildBg, 0.0f, 0.0f, 0.0f, 1.0f},
    {"PopupBg", ImGuiCol_PopupBg, 0.11f, 0.11f, 0.14f, 0.92f},
    {"Border", ImGuiCol_Border, 0.5f, 0.5f, 0.5f, 0.5f},
    {"BorderShadow", ImGuiCol_BorderShadow, 0.0f, 0.0f, 0.0f, 0.0f},
    {"FrameBg", ImGuiCol_FrameBg, 0.3f, 0.3f, 0.3f, 0.8f},
    {"FrameBgHovered", ImGuiCol_FrameBgHovered, ACCENT_R, ACCENT_G, ACCENT_B, 1.0f},
    {"FrameBgActive", ImGuiCol_FrameBgActive, ACCENT_R, ACCENT_G, ACCENT_B, 0.8f},
    {"TitleBg", ImGuiCol_TitleBg, ACCENT_R, ACCENT_G, ACCENT_B, 0.7f},
    {"TitleBgActive", ImGuiCol_TitleBgActive, ACCENT_R, ACCENT_G, ACCENT_B, 0.8f},
    {"TitleBgCollapsed", ImGuiCol_TitleBgCollapsed, ACCENT_R, ACCENT_G, ACCENT_B, 1.0f},
    {"MenuBarBg", ImGuiCol_MenuBarBg, 0.4f, 0.4f, 0.55f, 0.8f},
    {"ScrollbarBg", ImGuiCol_ScrollbarBg, 0.43f, 0.43f, 0.43f, 0.39f},
    {"ScrollbarGrab", ImGuiCol_ScrollbarGrab, 0.43f, 0.43f, 0.43f, 0.39f},
    {"ScrollbarGrabHovered", ImGuiCol_ScrollbarGrabHovered, 0.43f, 0.43f, 0.43f, 0.39f},
    {"ScrollbarGrabActive", ImGuiCol_ScrollbarGrabActive, 0.43f, 0.43f, 0.43f, 0.39f},
    {"CheckMark", ImGuiCol_CheckMark, 0.9f, 0.9f, 0.9f, 0.5f},
    {"SliderGrab", ImGuiCol_SliderGrab, 1.0f, 1.0f, 1.0f, 0.3f},
    {"SliderGrabActive", ImGuiCol_SliderGrabActive, ACCENT_R, ACCENT_G, ACCENT_B, 1.0f},
    {"Button", ImGuiCol_Button, ACCENT_R, ACCENT_G, ACCENT_B, 0.7f},
    {"ButtonHovered", ImGuiCol_ButtonHovered, ACCENT_R, ACCENT_G, ACCENT_B, 1.0f},
    {"ButtonActive", ImGuiCol_ButtonActive, ACCENT_R, ACCENT_G, ACCENT_B, 0.85f},
    {"Header", ImGuiCol_Header, ACCENT_R, ACCENT_G, ACCENT_B, 0.7f},
    {"HeaderHovered", ImGuiCol_HeaderHovered, ACCENT_R, ACCENT_G, ACCENT_B, 1.0f},
    {"HeaderActive", ImGuiCol_HeaderActive, ACCENT_R, ACCENT_G, ACCENT_B, 0.8f},
    {"Separator", ImGuiCol_Separator, 0.5f, 0.5f, 0.5f, 1.0f},
    {"SeparatorHovered", ImGuiCol_SeparatorHovered, 0.6f, 0.6f, 0.7f, 1.0f},
    {"SeparatorActive", ImGuiCol_SeparatorActive, 0.7f, 0.7f, 0.9f, 1.0f},
    {"ResizeGrip", ImGuiCol_ResizeGrip, 1.0f, 1.0f, 1.0f, 0.16f},
    {"ResizeGripHovered", ImGuiCol_ResizeGripHovered, 0.78f, 0.82f, 1.0f, 0.6f},
    {"ResizeGripActive", ImGuiCol_ResizeGripActive, 0.78f, 0.82f, 1.0f, 0.9f},
    {"Tab", ImGuiCol_Tab, ACCENT_R, ACCENT_G, ACCENT_B, 0.7f},
    {"TabHovered", ImGuiCol_TabHovered, ACCENT_R, ACCENT_G, ACCENT_B, 1.0f},
    {"TabActive", ImGuiCol_TabActive, ACCENT_R, ACCENT_G, ACCENT_B, 0.8f},
    {"TabUnfocused", ImGuiCol_TabUnfocused, ACCENT_R, ACCENT_G, ACCENT_B, 0.6f},
    {"TabUnfocusedActive", ImGuiCol_TabUnfocusedActive, ACCENT_R, ACCENT_G, ACCENT_B, 0.8f},
    {"DockingPreview", GPUSTYLE_NoColour, ACCENT_R, ACCENT_G, ACCENT_B, 1.0f},
    {"DockingEmptyBg", GPUSTYLE_NoColour, 0.2f, 0.2f, 0.2f, 1.0f},
    {"PlotLines", ImGuiCol_PlotLines, 1.0f, 1.0f, 1.0f, 1.0f},
    {"PlotLinesHovered", ImGuiCol_PlotLinesHovered, 0.9f, 0.7f, 0.0f, 1.0f},
    {"PlotHistogram", ImGuiCol_PlotHistogram, 0.9f, 0.7f, 0.0f, 1.0f},
    {"PlotHistogramHovered", ImGuiCol_PlotHistogramHovered, 1.0f, 0.6f, 0.0f, 1.0f},
    {"TextSelectedBg", ImGuiCol_TextSelectedBg, 0.0f, 0.0f, 1.0f, 0.35f},
    {"DragDropTarget", ImGuiCol_DragDropTarget, 1.0f, 1.0f, 0.0f, 0.9f},
    {"NavHighlight", ImGuiCol_NavHighlight, ACCENT_R, ACCENT_G, ACCENT_B, 1.0f},
    {"NavWindowingHighlight", ImGuiCol_NavWindowingHighlight, 1.0f, 1.0f, 1.0f, 0.7f},
    {"NavWindowingDimBg", ImGuiCol_NavWindowingDimBg, 0.8f, 0.8f, 0.8f, 0.2f},
    {"ModalWindowDimBg", ImGuiCol_ModalWindowDimBg, 0.2f, 0.2f, 0.2f, 0.35f},
};

}  // namespace zu
