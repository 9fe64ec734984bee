// Font files that cannot be loaded, through a small program as an application would load them:
// each ends the process promptly with one failure line naming the reason and status 255, within
// a memory bound, never a crash or a hang; the largest pixel size and a tiny one still load and
// rasterise every Latin-1 glyph. Also the set-up assertion text shares with sprites.
#include "harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

const std::string probe = TEXT_PROBE_PATH;
const std::string dejavu_path = TEST_FONT;

// A case may peak above the probe's own peak (at 16 px) by the 64 MB of atlas pages a font may
// have, which the 1024 px case fills, and 8 MB for FreeType's bitmaps at that size and the
// allocator's rounding; one page more is 16 MB there. A file read whole, a glyph rasterised at the
// size its outline claims or atlas pages past their budget go past this. The sanitizer's
// quarantine would keep every freed bitmap resident, so it is off in these runs.
constexpr long atlas_kilobytes = 64 * 1024, slack_kilobytes = 8 * 1024;

// load_font of the path, or load_font_face of face `face` when it is given.
vt::ProcessResult run_probe(const std::string &path, const std::string &size,
                            const std::string &face = "") {
    const char *asan = std::getenv("ASAN_OPTIONS");
    std::string options = std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=0";
    std::vector<std::string> command = {"/usr/bin/time", "-f", "peak-kilobytes %M", probe};
    if (face.empty()) {
        command.insert(command.end(), {"load", path, size});
    } else {
        command.insert(command.end(), {"load-face", path, face, size});
    }
    // Generous: the sanitized probe on busy cores. A hang is what the bound exists to catch.
    return vt::run(command, {.cwd = vt::source_dir(), .set_env = {{"ASAN_OPTIONS", options}},
                             .timeout_seconds = 120});
}

// The peak /usr/bin/time reported on the run's last line of standard error, or -1.
long peak_kilobytes(const vt::ProcessResult &result) {
    std::vector<std::string> err = vt::lines(result.err);
    const std::string head = "peak-kilobytes ";
    if (err.empty() || err.back().rfind(head, 0) != 0) {
        return -1;
    }
    return std::stol(err.back().substr(head.size()));
}

long probe_kilobytes() {
    static long peak = peak_kilobytes(run_probe(dejavu_path, "16"));
    return peak;
}

enum class Kind { bytes, missing, directory, fifo, sparse_too_large };

struct FontCase {
    const char *name;
    Kind kind;
    std::string bytes;
    std::string size;              // the pixel size argument
    int status;                    // 255, or 0 for a font that loads
    std::string reason;            // after "Failed to load font: ", or the success line's "(...)"
    bool oversized_glyphs = false; // loads, and its glyphs are refused one by one
    std::string face = "";         // load_font_face of this index, else load_font
};

void PrintTo(const FontCase &c, std::ostream *out) {
    *out << c.name;
}

uint32_t be32(const std::string &bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}
void put_be32(std::string *bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        (*bytes)[at + i] = char(value >> (24 - 8 * i));
    }
}

// A real collection: 'ttcf' naming the one face twice, its table offsets moved past the header.
std::string collection_of(const std::string &face) {
    std::string header("ttcf\x00\x01\x00\x00\x00\x00\x00\x02", 12);
    header += std::string(8, '\0');
    put_be32(&header, 12, 20);
    put_be32(&header, 16, 20);
    std::string moved = face;
    uint32_t tables = uint32_t(uint8_t(face[4])) << 8 | uint8_t(face[5]);
    for (uint32_t i = 0; i < tables; i++) {
        put_be32(&moved, 12 + 16 * i + 8, be32(face, 12 + 16 * i + 8) + 20);
    }
    return header + moved;
}

// Whether the face's table `tag` ends past `size` bytes: the cut cases below name their table
// from DejaVu Sans's own directory, and this says so if another version lays it out otherwise.
bool table_ends_past(const std::string &face, const char *tag, size_t size) {
    uint32_t tables = uint32_t(uint8_t(face[4])) << 8 | uint8_t(face[5]);
    for (uint32_t i = 0; i < tables; i++) {
        size_t record = 12 + 16 * i;
        if (face.compare(record, 4, tag) == 0) {
            return uint64_t(be32(face, record + 8)) + be32(face, record + 12) > size;
        }
    }
    return false;
}

// A one-glyph BDF font: FreeType reads it, and it has no outlines to scale.
const char bdf_font[] =
    "STARTFONT 2.1\nFONT -test-fixed-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
    "SIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 8\n"
    "FONT_DESCENT 0\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\n"
    "SWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n18\n24\n42\n42\n7E\n42\n42\n00\n"
    "ENDCHAR\nENDFONT\n";

// The face with its em made 16 units: at 200 px every glyph is 128 times its size, tens of
// thousands of pixels a side, which no atlas page holds and no bitmap should be made for.
std::string with_tiny_em(std::string face) {
    uint32_t tables = uint32_t(uint8_t(face[4])) << 8 | uint8_t(face[5]);
    for (uint32_t i = 0; i < tables; i++) {
        if (face.compare(12 + 16 * i, 4, "head") == 0) {
            size_t units_per_em = be32(face, 12 + 16 * i + 8) + 18;
            face[units_per_em] = 0;
            face[units_per_em + 1] = 16;
        }
    }
    return face;
}

std::vector<FontCase> font_cases() {
    const std::string dejavu = vt::read_text(dejavu_path);
    const std::string bad_size = " is not a finite number of pixels in (0, 1024]";
    const size_t half = dejavu.size() / 2;
    return {
        {"Missing", Kind::missing, "", "16", 255, "Unable to open file"},
        {"Directory", Kind::directory, "", "16", 255, "Not a regular file"},
        {"Fifo", Kind::fifo, "", "16", 255, "Not a regular file"},
        {"Empty", Kind::bytes, "", "16", 255, "Empty file"},
        {"Garbage", Kind::bytes, vt::random_bytes(4096, 22), "16", 255, "Not a font file"},
        {"LargerThanAFontMayBe", Kind::sparse_too_large, "", "16", 255,
         "File is larger than the 64 MB a font may be"},
        // DejaVu Sans's directory is in tag order, and its tables lie in the file in the same
        // order: 'glyf' (the 11th of 20) is the first of those cut at half its size, 'post' (the
        // 19th) of those cut 2000 bytes short, and 100 bytes short cuts the last, 'prep', alone.
        {"TruncatedInItsTables", Kind::bytes, dejavu.substr(0, half), "16", 255,
         "Truncated font: table 'glyf' ends past the end of the file"},
        // FreeType itself opens this one, without the tables it cut.
        {"TruncatedNearItsEnd", Kind::bytes, dejavu.substr(0, dejavu.size() - 2000), "16", 255,
         "Truncated font: table 'post' ends past the end of the file"},
        {"TruncatedInItsLastTable", Kind::bytes, dejavu.substr(0, dejavu.size() - 100), "16", 255,
         "Truncated font: table 'prep' ends past the end of the file"},
        {"TruncatedInItsDirectory", Kind::bytes, dejavu.substr(0, 40), "16", 255,
         "Truncated font: its table directory ends past the end of the file"},
        {"BitmapOnly", Kind::bytes, bdf_font, "16", 255, "Bitmap-only fonts are not supported"},
        // A collection loads its first face, and any face it has; an index it lacks is refused
        // with the number of faces, and so is any index but 0 of a single font.
        {"Collection", Kind::bytes, collection_of(dejavu), "16", 0, "(DejaVu Sans, 16 px)"},
        {"CollectionSecondFace", Kind::bytes, collection_of(dejavu), "16", 0,
         "(DejaVu Sans, 16 px)", false, "1"},
        {"CollectionFaceOutOfRange", Kind::bytes, collection_of(dejavu), "16", 255,
         "Face 2 is out of range: the file has 2 faces", false, "2"},
        {"CollectionFaceNegative", Kind::bytes, collection_of(dejavu), "16", 255,
         "Face -1 is out of range: the file has 2 faces", false, "-1"},
        {"SingleFontSecondFace", Kind::bytes, dejavu, "16", 255,
         "Face 1 is out of range: the file has 1 face", false, "1"},
        {"CollectionHeaderTruncated", Kind::bytes, collection_of(dejavu).substr(0, 14), "16", 255,
         "Truncated font: its collection header ends past the end of the file"},
        {"CollectionFaceTruncated", Kind::bytes, collection_of(dejavu).substr(0, 40), "16", 255,
         "Truncated font: its table directory ends past the end of the file", false, "1"},
        {"SizeZero", Kind::bytes, dejavu, "0", 255, "Pixel size 0" + bad_size},
        {"SizeNegative", Kind::bytes, dejavu, "-16", 255, "Pixel size -16" + bad_size},
        {"SizeNotANumber", Kind::bytes, dejavu, "nan", 255, "Pixel size nan" + bad_size},
        {"SizeInfinite", Kind::bytes, dejavu, "inf", 255, "Pixel size inf" + bad_size},
        {"SizeOverTheLimit", Kind::bytes, dejavu, "1025", 255, "Pixel size 1025" + bad_size},
        {"SizeAtTheLimit", Kind::bytes, dejavu, "1024", 0, "(DejaVu Sans, 1024 px)"},
        {"SizeTiny", Kind::bytes, dejavu, "0.5", 0, "(DejaVu Sans, 0.5 px)"},
        // Every advance rounds to nothing: tab stops must still move the pen.
        {"SizeSmallestPositive", Kind::bytes, dejavu, "1e-30", 0, "(DejaVu Sans, 1e-30 px)"},
        {"GlyphsLargerThanAnAtlasPage", Kind::bytes, with_tiny_em(dejavu), "200", 0,
         "(DejaVu Sans, 200 px)", true},
    };
}

std::string prepare(const FontCase &c) {
    std::string path = vt::make_temp_dir(std::string("font-failure-") + c.name) + "/font.ttf";
    switch (c.kind) {
    case Kind::bytes: vt::write_file(path, c.bytes); break;
    case Kind::missing: break;
    case Kind::directory: EXPECT_EQ(mkdir(path.c_str(), 0755), 0); break;
    case Kind::fifo: EXPECT_EQ(mkfifo(path.c_str(), 0644), 0); break;
    case Kind::sparse_too_large:
        vt::write_file(path, "");
        // A gigabyte, sparse: reading it whole would show in the peak.
        EXPECT_EQ(truncate(path.c_str(), off_t{1} << 30), 0);
        break;
    }
    return path;
}

class FontFailure : public testing::TestWithParam<FontCase> {};
class FontFromMemory : public testing::TestWithParam<FontCase> {};

// Faults: opening a FIFO that blocks forever or reading a directory; reading a file of any size
// whole; handing a truncated file, a collection or a bitmap font to the renderer; a pixel size
// that is zero, negative, NaN, infinite or too large accepted; a glyph rasterised at whatever
// size its outline claims; a failure without its line or with another status; refusing 1024 px.
TEST_P(FontFailure, EndsWithItsLineStatusAndBoundedMemory) {
    const FontCase &c = GetParam();
    const std::string cut = "Truncated font: table '";
    if (c.reason.rfind(cut, 0) == 0) {
        std::string tag = c.reason.substr(cut.size(), 4);
        ASSERT_TRUE(table_ends_past(c.bytes, tag.c_str(), c.bytes.size()))
            << "the fixture no longer cuts '" << tag << "'";
    }
    std::string path = prepare(c);
    vt::ProcessResult result = run_probe(path, c.size, c.face);
    ASSERT_FALSE(result.timed_out) << result.out;
    ASSERT_GT(probe_kilobytes(), 0) << "no peak from the probe at 16 px";
    long peak = peak_kilobytes(result);
    ASSERT_GT(peak, 0) << result.err;
    EXPECT_LE(peak, probe_kilobytes() + atlas_kilobytes + slack_kilobytes)
        << "the probe alone peaks at " << probe_kilobytes() << " KiB";
    // time reports a signal as "Command terminated by signal N" before its own line.
    EXPECT_EQ(result.err.find("terminated by signal"), std::string::npos) << result.err;
    EXPECT_EQ(result.exit_status, c.status) << result.out << result.err;

    std::vector<std::string> font_lines;
    int refused_glyphs = 0;
    const std::string head = "[Font 1, " + path + "] ";
    for (const std::string &line : vt::lines(result.out)) {
        if (line.rfind(head + "Glyph ", 0) == 0) {
            refused_glyphs +=
                line.find("cannot be rasterised into a 4096 px page; drawn as .notdef") !=
                std::string::npos;
        } else if (line.rfind(head, 0) == 0) {
            font_lines.push_back(line.substr(head.size()));
        }
    }
    // Each refused glyph is named once, and .notdef, too large as well, once.
    EXPECT_EQ(refused_glyphs > 0, c.oversized_glyphs) << result.out;
    ASSERT_EQ(font_lines.size(), 1u) << result.out;
    if (c.status == 0) {
        EXPECT_EQ(font_lines[0], "Loaded successfully " + c.reason);
        EXPECT_NE(result.out.find("[probe] loaded and drew"), std::string::npos) << result.out;
    } else {
        EXPECT_EQ(font_lines[0], "Failed to load font: " + c.reason);
        EXPECT_EQ(result.out.find("[probe]"), std::string::npos) << result.out;
    }
}

// Faults: load_font_memory refusing other bytes than load_font, or with another line; a font
// from memory reading the caller's bytes after the call (the probe overwrites them).
TEST_P(FontFromMemory, TheSameBytesEndTheSameWay) {
    const FontCase &c = GetParam();
    std::string path = prepare(c);
    vt::ProcessResult result = vt::run({probe, "load-memory", path, c.size},
                                       {.cwd = vt::source_dir(), .timeout_seconds = 120});
    ASSERT_FALSE(result.timed_out) << result.out;
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exit_status, c.status) << result.out << result.err;
    const std::string head = "[Font 1, " + path + "] ";
    std::string want = head + (c.status == 0 ? "Loaded successfully " : "Failed to load font: ") + c.reason;
    EXPECT_NE(result.out.find(want + "\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("[probe] loaded and drew") != std::string::npos, c.status == 0)
        << result.out;
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontFailure, testing::ValuesIn(font_cases()),
                         [](const testing::TestParamInfo<FontCase> &param) {
                             return param.param.name;
                         });

// The cases whose bytes a program could hold in memory: files' bytes, as a first face.
std::vector<FontCase> memory_cases() {
    std::vector<FontCase> cases;
    for (const FontCase &c : font_cases()) {
        if (c.kind == Kind::bytes && c.face.empty()) {
            cases.push_back(c);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontFromMemory, testing::ValuesIn(memory_cases()),
                         [](const testing::TestParamInfo<FontCase> &param) {
                             return param.param.name;
                         });

// Fault: text drawn before set-up dereferencing a null batch instead of the sprite renderer's
// assertion, which says what to call.
TEST(TextSetUp, DrawBeforeSetupSpritesAborts) {
    vt::ProcessResult result = vt::run({probe, "draw-before-setup", dejavu_path},
                                       {.cwd = vt::source_dir(), .timeout_seconds = 60});
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, SIGABRT) << result.out << result.err;
    EXPECT_NE(result.err.find("sprite_batch is null, was setup_sprites() called?"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find("[probe] drew without set-up"), std::string::npos);
}

// Faults: a font made its own fallback, or two fonts each other's, recursing without end at the
// first missing glyph instead of the assertion that says what is wrong.
TEST(TextSetUp, FallbackToItselfOrInACycleAborts) {
    for (const char *mode : {"fallback-self", "fallback-cycle"}) {
        vt::ProcessResult result = vt::run({probe, mode, dejavu_path},
                                           {.cwd = vt::source_dir(), .timeout_seconds = 60});
        ASSERT_FALSE(result.timed_out) << mode;
        EXPECT_EQ(result.signal, SIGABRT) << mode << result.out << result.err;
        const char *message = std::string(mode) == "fallback-self"
                                  ? "add_fallback_font() of a font to itself"
                                  : "add_fallback_font() would make a cycle";
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find("[probe] added"), std::string::npos) << result.out;
    }
}

} // namespace
