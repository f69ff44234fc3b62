#pragma once
// The layer's own pictures, as PNG bytes built into the program: the sheet's
// icon (128), the Wizard97 watermark of exterior pages (201) and header
// bitmap of interior ones (202), and the warning sign of control 1074.

#include <span>

namespace ui {

inline constexpr int kIconArtwork = 128;
inline constexpr int kWatermarkArtwork = 201;
inline constexpr int kHeaderArtwork = 202;
inline constexpr int kWarningArtwork = 1074;

// Empty for an id without a picture.
std::span<const unsigned char> artworkPng(int resourceId);

}  // namespace ui
