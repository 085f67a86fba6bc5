// Picture loading failures, shared by the JPEG decoder and the GdkPixbuf loaders.
#pragma once

#include <cstdint>
#include <stdexcept>

// A file or buffer that no loader could turn into a picture.
class EInvalidGraphic : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Largest picture any loader accepts (width times height): larger declared sizes are refused
// before their pixels are allocated, so a small file cannot claim gigabytes.
inline constexpr std::uint64_t MaxPicturePixels = 100'000'000;
