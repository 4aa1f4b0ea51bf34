/*
 * Checks the JSON text helpers and the trace writer used by the virtual platform. Numbers must
 * come out as the shortest decimal that reads back to the same value. Strings must be escaped into
 * valid JSON, and JsonObject must close nested braces in order. ParseTraceOps turns a comma list
 * into a TraceFilter, and TraceWriter writes one JSON line per record, with t and op first. Output
 * is read back from temporary files after each writer has left its scope.
 */
#include "platform/virtual/trace_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "tests/support/case_name.h"

namespace quirandel {
namespace {

// Wraps AppendJsonFloat so its text can be compared on its own; DoubleText does the same for
// doubles.
std::string FloatText(float value) {
    std::string out;
    AppendJsonFloat(out, value);
    return out;
}

std::string DoubleText(double value) {
    std::string out;
    AppendJsonDouble(out, value);
    return out;
}

// Each case pairs a float with its exact expected text: 0.3f must print as "0.3", and 16777216,
// which is 2 to the 24th, must print as plain digits.
class ShortestFloat : public ::testing::TestWithParam<std::pair<float, const char*>> {};

TEST_P(ShortestFloat, IsTheShortestTextOfTheFloat) {
    EXPECT_EQ(FloatText(GetParam().first), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Values, ShortestFloat,
                         ::testing::Values(std::pair{0.3f, "0.3"}, std::pair{0.1f, "0.1"},
                                           std::pair{0.7f, "0.7"}, std::pair{1.25f, "1.25"},
                                           std::pair{-90.0f, "-90"}, std::pair{512.0f, "512"},
                                           std::pair{16777216.0f, "16777216"},
                                           std::pair{0.0f, "0"}),
                         [](const ::testing::TestParamInfo<std::pair<float, const char*>>& param) {
                             return SpelledName(param.param.second);
                         });

// Significant digits of a decimal text, without sign, point, exponent or
// leading zeros.
int SignificantDigits(const std::string& text) {
    // For "-0.00125e3", the sign, the point and the leading zeros are skipped, and counting stops
    // at the exponent, which gives 3.
    int digits = 0;
    bool leading = true;
    for (const char c : text) {
        if (c == 'e' || c == 'E') break;
        if (c < '0' || c > '9') continue;
        if (leading && c == '0') continue;
        leading = false;
        ++digits;
    }
    return digits;
}

// The fewest significant digits that read back to `value`.
int FewestDigits(float value) {
    // Tries precision 1, 2, 3 and so on with %g until strtof returns the same float; 0.3f already
    // reads back at precision 1. The loop has no bound of its own and ends because any finite
    // float reads back from 9 significant digits.
    for (int precision = 1;; ++precision) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*g", precision, double(value));
        if (std::strtof(text, nullptr) == value) return precision;
    }
}

TEST(ShortestFloat, EveryTextReadsBackToTheSameFloat) {
    // The fixed seed keeps the 20000 values the same on every run, and odd steps scale by 1e-6 so
    // tiny magnitudes are covered as well as ones up to 1000.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> spread(-1000.0f, 1000.0f);
    for (int i = 0; i < 20000; ++i) {
        const float value = spread(random) * (i % 2 == 0 ? 1.0f : 1e-6f);
        const std::string text = FloatText(value);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
        // Reading back alone would also pass for needlessly long texts; matching FewestDigits
        // shows no digit is spare.
        EXPECT_EQ(SignificantDigits(text), FewestDigits(value)) << text;
    }
}

TEST(ShortestDouble, IsTheShortestTextOfTheDouble) {
    EXPECT_EQ(DoubleText(0.3), "0.3");
    // 0.1 + 0.2 is not the double nearest 0.3, so all 17 significant digits are needed to read it
    // back.
    EXPECT_EQ(DoubleText(0.1 + 0.2), "0.30000000000000004");
    // A line end: the sum of two Single fields formed in double.
    EXPECT_EQ(DoubleText(double(0.3f) + double(0.1f)), "0.4000000134110451");
    EXPECT_EQ(DoubleText(-200.0), "-200");
}

TEST(ShortestNumbers, NotFiniteIsNull) {
    // JSON has no NaN or infinity, so a value that is not finite is written as null.
    EXPECT_EQ(FloatText(std::numeric_limits<float>::quiet_NaN()), "null");
    EXPECT_EQ(DoubleText(-std::numeric_limits<double>::infinity()), "null");
}

struct EscapeCase {
    const char* name;
    const char* text;
    const char* json;
};

class JsonStringEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonStringEscape, WritesValidJsonOfTheSameText) {
    std::string out;
    AppendJsonString(out, GetParam().text);
    EXPECT_EQ(out, GetParam().json);
    // Parsing the output with nlohmann::json shows it is valid JSON and that escaping kept every
    // original byte.
    EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonStringEscape,
    ::testing::Values(EscapeCase{"Plain", "QUIRANDEL", "\"QUIRANDEL\""},
                      EscapeCase{"Spaces", "*  Art of TOBRANIK  *", "\"*  Art of TOBRANIK  *\""},
                      EscapeCase{"Utf8", "\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D",
                                 "\"\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D\""},
                      EscapeCase{"Quotes", "say \"hi\"", "\"say \\\"hi\\\"\""},
                      EscapeCase{"Backslashes", "C:\\music\\qr-bgm.wav",
                                 "\"C:\\\\music\\\\qr-bgm.wav\""},
                      EscapeCase{"LineBreaksAndTabs", "a\nb\tc\rd", "\"a\\nb\\tc\\rd\""},
                      EscapeCase{"ControlCharacters", "\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
                      EscapeCase{"Slash", "/", "\"/\""}, EscapeCase{"Empty", "", "\"\""}),
    CaseName());

TEST(JsonObject, NestsAndClosesInOrder) {
    std::string out;
    {
        // The expected text shows the nested object closed before outer's next field, and outer's
        // own brace is there once it leaves scope; each Add returns its object so calls chain.
        JsonObject outer(out);
        outer.AddString("proc", "PaintRowBackdrop");
        outer.AddObject("BandRect").AddInt("Left", 0).AddInt("Top", -3).AddBool("on", true);
        outer.AddFloat("SweepStep", 0.3f).AddDouble("StartMonotonic", 0.5);
    }
    EXPECT_EQ(out, R"({"proc":"PaintRowBackdrop","BandRect":{"Left":0,"Top":-3,"on":true},)"
                   R"("SweepStep":0.3,"StartMonotonic":0.5})");
}

TEST(TraceOps, ParsesOpsAndCallItems) {
    // Plain items keep the op of that name, while call:Name keeps only call records for that
    // function and does not make Keeps("call") true.
    const auto filter = ParseTraceOps("call:SweepDown,call:SweepUp,text,Sleep");
    ASSERT_TRUE(filter.has_value());
    EXPECT_TRUE(filter->Keeps("text"));
    EXPECT_TRUE(filter->Keeps("Sleep"));
    EXPECT_FALSE(filter->Keeps("line"));
    EXPECT_FALSE(filter->Keeps("call"));
    EXPECT_TRUE(filter->KeepsCall("SweepDown"));
    EXPECT_FALSE(filter->KeepsCall("RotatePoint"));

    // A bare call item keeps every call record but no other op, such as pump.
    const auto calls = ParseTraceOps("call");
    ASSERT_TRUE(calls.has_value());
    EXPECT_TRUE(calls->KeepsCall("RotatePoint"));
    EXPECT_FALSE(calls->Keeps("pump"));

    EXPECT_TRUE(TraceFilter{}.Keeps("line"));
    EXPECT_TRUE(TraceFilter{}.KeepsCall("Form_Load"));
}

TEST(TraceOps, RejectsUnknownAndEmptyItems) {
    // Items match exact names, so "sleep" and "lines" fail, and any empty item, from a stray comma
    // or a bare "call:", rejects the whole list.
    for (const char* bad : {"", "lines", "text,", ",text", "text,,Sleep", "call:", "sleep"}) {
        EXPECT_FALSE(ParseTraceOps(bad).has_value()) << '"' << bad << '"';
    }
}

std::string ReadAll(std::FILE* file) {
    std::string text;
    // The writer left the position at the end of its output.
    std::rewind(file);
    char chunk[4096];
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, file))
        text.append(chunk, n);
    return text;
}

TEST(TraceWriter, WritesOneLinePerRecordWithTimeAndOp) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::int64_t now = 0;
    {
        // The clock reads now by reference when Begin is called, so the Sleep record keeps t 0
        // although now becomes 3000 before the next record.
        TraceWriter trace(file, [&now] { return now; });
        trace.Begin("Sleep").AddInt("ms", 3000);
        now = 3000;
        trace.Begin("pump");
        trace.Begin("text").AddString("face", "\xEF\xBC\xAD\xEF\xBC\xB3").AddFloat("size", 32.5f);
    }
    // The writer has left scope, so every record is in the file, and fields follow t and op in the
    // order they were added.
    EXPECT_EQ(ReadAll(file),
              "{\"t\":0,\"op\":\"Sleep\",\"ms\":3000}\n"
              "{\"t\":3000,\"op\":\"pump\"}\n"
              "{\"t\":3000,\"op\":\"text\",\"face\":\"\xEF\xBC\xAD\xEF\xBC\xB3\",\"size\":32.5}\n");
    std::fclose(file);
}

TEST(TraceWriter, LargeTracesArriveWhole) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // Enough records to pass any single write buffer, so a line split across flushes would show up
    // as a parse error or a gap in i.
    constexpr int kRecords = 100000;
    {
        TraceWriter trace(file, [] { return 7; });
        for (int i = 0; i < kRecords; ++i)
            trace.Begin("line").AddInt("i", i);
    }
    const std::string text = ReadAll(file);
    std::fclose(file);
    std::size_t lines = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const auto record = nlohmann::json::parse(text.substr(start, end - start));
        ASSERT_EQ(record["i"], lines);
        ++lines;
    }
    EXPECT_EQ(lines, std::size_t(kRecords));
    // start equal to the size means the last record ended with a newline and nothing partial
    // follows.
    EXPECT_EQ(start, text.size());
}

}  // namespace
}  // namespace quirandel
