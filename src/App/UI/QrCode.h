#pragma once

#include <QImage>
#include <optional>
#include <string>

namespace quorvane::ui {

// The QR code of the text's UTF-8 bytes (error correction level M), 10 pixels per module with
// a quiet zone of 4 modules, black on white; none when the text does not fit in a QR code.
std::optional<QImage> qrCodeImage(const std::string& text);

} // namespace quorvane::ui
