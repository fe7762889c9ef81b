/*
 * Encodes text with libqrencode and paints each dark module as a block of black pixels onto a
 * white image.
 */
#include "App/UI/QrCode.h"

#include <memory>
#include <qrencode.h>

namespace quorvane::ui {

std::optional<QImage> qrCodeImage(const std::string& text) {
    constexpr int scale = 10;
    constexpr int quiet = 4;
    // Version 0 lets the library pick the smallest symbol that holds the bytes. The deleter frees
    // the result on every path out.
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeData(static_cast<int>(text.size()),
                          reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M),
        QRcode_free);
    if (!code) {
        return std::nullopt;
    }
    int modules = code->width + 2 * quiet;
    QImage image(modules * scale, modules * scale, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The lowest bit of each module's byte says whether it is dark; the other bits
            // describe its role in the symbol. Light modules are already white from the fill.
            if ((code->data[y * code->width + x] & 1) == 0) {
                continue;
            }
            for (int dy = 0; dy < scale; ++dy) {
                auto* line = image.scanLine((y + quiet) * scale + dy);
                std::fill_n(line + (x + quiet) * scale, scale, 0);
            }
        }
    }
    return image;
}

} // namespace quorvane::ui
