#include "driver/settings.h"

#include <bit>
#include <cstdio>
#include <cstring>

Settings settings;

namespace {

constexpr size_t kRecordSize = sizeof(Settings);

// The file is little-endian words; the record is laid out the same way in
// memory on the machines we build for, so bytes go across as they lie.
static_assert(std::endian::native == std::endian::little, "vop.ini is little-endian");

}  // namespace

void loadSettings() {
    FILE* file = std::fopen(kSettingsFile, "rb");
    if (!file) return;
    unsigned char bytes[kRecordSize];
    const size_t got = std::fread(bytes, 1, kRecordSize, file);
    std::fclose(file);
    std::memcpy(&settings, bytes, got);
}

void saveSettings() {
    const char* temporary = "vop.ini.tmp";
    FILE* file = std::fopen(temporary, "wb");
    if (!file) return;
    const bool written = std::fwrite(&settings, 1, kRecordSize, file) == kRecordSize;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary, kSettingsFile) != 0) std::remove(temporary);
}
