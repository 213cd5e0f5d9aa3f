// Speed of the barcode pictures, beside two independent encoders doing the same symbols in the same
// run: a waybill number as Code 128 (ours against libzint) and a label text as a QR code at level M
// (ours against libqrencode and libzint). Each iteration encodes and builds the picture in memory.
//
// Ours builds a 1-bit BMP image. libqrencode gives a module matrix only, so its iteration also turns
// the matrix into the same BMP (same module size and quiet zone); libzint renders into its own 24-bit
// RGB buffer, which is what it draws in memory.

#include <benchmark/benchmark.h>
#include <qrencode.h>
#include <zint.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "printing/barcode/Code128Picture.h"
#include "printing/barcode/QrSymbol.h"

namespace {

using namespace orvik;

// A waybill number: two letters and twelve digits (set B, then the digits in set C).
const std::string kWaybill = "EC202612150001";
constexpr int kBarHeight = 50;
constexpr int kModule = 4;  // QR pixels per module

// A label text as the print fill assembles it, about 150 bytes in GBK.
const std::string& LabelText() {
    static const std::string text = CodePage::Utf8ToGbk(
        "EC202612150001|张三|13800138000|上海市浦东新区世纪大道100号8楼|李四|东京都中央区银座1-2-3|"
        "2件|2.5KG|文件|到付|易碎物品请轻放|申报价值USD50|2026-12-15");
    return text;
}

// Bars only, one pixel per module with the quiet zones: the picture both encoders draw alike.
void BM_Code128_Orvik(benchmark::State& state) {
    CCode128Picture picture;
    for (auto _ : state) {
        bool ok = picture.Encode(kWaybill, kBarHeight, 0, true, 0, nullptr, 0);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(picture.Image()[picture.FileSize() - 1]);
    }
    state.counters["width"] = picture.Width();
    state.counters["height"] = picture.Height();
}
BENCHMARK(BM_Code128_Orvik);

// With the human-readable row, as the print fill usually draws it (libzint leaves the text out at one
// pixel per module, so this one has no counterpart).
void BM_Code128_OrvikTextRow(benchmark::State& state) {
    CCode128Picture picture;
    for (auto _ : state) {
        bool ok = picture.Encode(kWaybill, kBarHeight, 0, false, 0, nullptr, 0);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(picture.Image()[picture.FileSize() - 1]);
    }
    state.counters["width"] = picture.Width();
    state.counters["height"] = picture.Height();
}
BENCHMARK(BM_Code128_OrvikTextRow);

void BM_Code128_Zint(benchmark::State& state) {
    zint_symbol* symbol = ZBarcode_Create();
    for (auto _ : state) {
        ZBarcode_Clear(symbol);
        symbol->symbology = BARCODE_CODE128;
        symbol->height = kBarHeight;
        symbol->scale = 0.5f;  // one pixel per module, as ours
        symbol->show_hrt = 0;
        symbol->output_options = BARCODE_QUIET_ZONES;
        int rc = ZBarcode_Encode_and_Buffer(symbol, reinterpret_cast<const unsigned char*>(kWaybill.data()),
                                            static_cast<int>(kWaybill.size()), 0);
        if (rc >= ZINT_ERROR) {
            state.SkipWithError(symbol->errtxt);
            break;
        }
        benchmark::DoNotOptimize(symbol->bitmap[0]);
    }
    state.counters["width"] = symbol->bitmap_width;
    state.counters["height"] = symbol->bitmap_height;
    ZBarcode_Delete(symbol);
}
BENCHMARK(BM_Code128_Zint);

void BM_Qr_Orvik(benchmark::State& state) {
    const std::string& text = LabelText();
    CQrSymbol symbol;
    for (auto _ : state) {
        bool ok = symbol.Encode(CQrSymbol::M, 0, true, 0, text.data(), static_cast<int>(text.size())) &&
                  symbol.Draw(kModule);
        if (!ok) {
            state.SkipWithError("encode failed");
            break;
        }
        benchmark::DoNotOptimize(symbol.Picture().back());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["version"] = symbol.GetVersion();
}
BENCHMARK(BM_Qr_Orvik);

// The same BMP layout as ours from a matrix of width x width modules (bit 0 set = dark).
void MatrixToBmp(const unsigned char* modules, int width, std::vector<unsigned char>& out) {
    int side = kModule * (width + 8);
    int stride = (side + 31) / 32 * 4;
    std::size_t pixelBytes = static_cast<std::size_t>(stride) * stride * 8;
    out.assign(62 + pixelBytes, 0);
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<std::uint32_t>(62 + pixelBytes));
    put32(10, 62);
    put32(14, 40);
    put32(18, side);
    put32(22, side);
    out[26] = 1;
    out[28] = 1;
    put32(34, static_cast<std::uint32_t>(pixelBytes));
    out[54] = out[55] = out[56] = 0xFF;
    unsigned char* pixels = out.data() + 62;
    for (int y = 0; y < width; ++y) {
        for (int k = 0; k < kModule; ++k) {
            unsigned char* row = pixels + static_cast<std::size_t>(side - 1 - (4 + y) * kModule - k) * stride;
            for (int x = 0; x < width; ++x) {
                if (!(modules[y * width + x] & 1))
                    continue;
                for (int p = (4 + x) * kModule; p < (5 + x) * kModule; ++p)
                    row[p >> 3] |= static_cast<unsigned char>(0x80 >> (p & 7));
            }
        }
    }
}

void BM_Qr_Qrencode(benchmark::State& state) {
    const std::string& text = LabelText();
    std::vector<unsigned char> bmp;
    int version = 0;
    for (auto _ : state) {
        QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
        if (code == nullptr) {
            state.SkipWithError("encode failed");
            break;
        }
        MatrixToBmp(code->data, code->width, bmp);
        version = code->version;
        QRcode_free(code);
        benchmark::DoNotOptimize(bmp.back());
    }
    state.counters["version"] = version;
}
BENCHMARK(BM_Qr_Qrencode);

void BM_Qr_Zint(benchmark::State& state) {
    const std::string& text = LabelText();
    zint_symbol* symbol = ZBarcode_Create();
    for (auto _ : state) {
        ZBarcode_Clear(symbol);
        symbol->symbology = BARCODE_QRCODE;
        symbol->option_1 = 2;           // level M
        symbol->option_3 = (0 + 1) << 8;  // mask 0, as the print fill asks of ours
        symbol->input_mode = DATA_MODE;
        symbol->scale = kModule / 2.0f;
        symbol->output_options = BARCODE_QUIET_ZONES;
        int rc = ZBarcode_Encode_and_Buffer(symbol, reinterpret_cast<const unsigned char*>(text.data()),
                                            static_cast<int>(text.size()), 0);
        if (rc >= ZINT_ERROR) {
            state.SkipWithError(symbol->errtxt);
            break;
        }
        benchmark::DoNotOptimize(symbol->bitmap[0]);
    }
    state.counters["version"] = (symbol->rows - 17) / 4;
    ZBarcode_Delete(symbol);
}
BENCHMARK(BM_Qr_Zint);

} // namespace

BENCHMARK_MAIN();
