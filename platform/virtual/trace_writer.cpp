/*
 * Writes the trace's JSON by appending to strings and holding whole lines in a buffer until they
 * are written out. The number helpers use to_chars. JsonObject writes braces, commas and keys into
 * a string it shares with its caller. TraceWriter::Record is a JsonObject over the writer's
 * buffer: it starts each line with the clock value and the op, and when destroyed it closes the
 * object, adds the newline and lets the writer flush once the buffer reaches the threshold.
 * ParseTraceOps turns a comma-separated list into the TraceFilter that callers check before they
 * begin a record.
 */
#include "platform/virtual/trace_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace quirandel {

namespace {

// Flushing in large pieces keeps the cost of a full trace in the formatting.
constexpr std::size_t kFlushAt = 1 << 20;

// to_chars writes no terminator, so result.ptr marks where the text ends. Thirty-two characters
// are enough for any int64, and for the shortest text of any float or double.
template <typename T>
void AppendNumber(std::string& out, T value) {
    std::array<char, 32> text;
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    out.append(text.data(), result.ptr);
}

template <typename T>
void AppendShortest(std::string& out, T value) {
    // NaN and the infinities have no JSON form, so they are written as null.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // to_chars without a format gives the shortest text that reads back to
    // the same value of T.
    AppendNumber(out, value);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : utf8) {
        // The cast matters because char may be signed. Bytes at 0x80 and above then stay large,
        // fail the control-character test and pass through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xf];
                } else {
                    out += c;  // UTF-8 passes through as it is
                }
        }
    }
    out += '"';
}

void AppendJsonFloat(std::string& out, float value) {
    AppendShortest(out, value);
}

void AppendJsonDouble(std::string& out, double value) {
    AppendShortest(out, value);
}

JsonObject::JsonObject(std::string& out) : out_(out) {
    out_ += '{';
}

void JsonObject::Key(std::string_view key) {
    // Every member except the first is preceded by a comma.
    if (!first_) out_ += ',';
    first_ = false;
    AppendJsonString(out_, key);
    out_ += ':';
}

JsonObject& JsonObject::AddInt(std::string_view key, std::int64_t value) {
    Key(key);
    AppendNumber(out_, value);
    return *this;
}

JsonObject& JsonObject::AddFloat(std::string_view key, float value) {
    Key(key);
    AppendJsonFloat(out_, value);
    return *this;
}

JsonObject& JsonObject::AddDouble(std::string_view key, double value) {
    Key(key);
    AppendJsonDouble(out_, value);
    return *this;
}

JsonObject& JsonObject::AddBool(std::string_view key, bool value) {
    Key(key);
    out_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::AddString(std::string_view key, std::string_view value) {
    Key(key);
    AppendJsonString(out_, value);
    return *this;
}

JsonObject JsonObject::AddObject(std::string_view key) {
    Key(key);
    // The nested object writes into the same string, so anything added to the outer object before
    // the inner one closes would land inside the inner one.
    return JsonObject(out_);
}

void JsonObject::Close() {
    // open_ lets a Close made by hand and the later one from the destructor add only one brace
    // between them.
    if (!open_) return;
    open_ = false;
    out_ += '}';
}

const std::vector<std::string_view>& TraceOpNames() {
    static const std::vector<std::string_view> kNames = {
        "call",
        "maximize",
        "show",
        "pixelmode",
        "scale",
        "backcolor",
        "autoredraw",
        "refresh",
        "clear",
        "line",
        "text",
        "pump",
        "unload",
        "end",
        "GetDeviceCaps",
        "ShowCursor",
        "SetWindowPos",
        "SetCursorPos",
        "CreateSolidBrush",
        "FillRect",
        "DeleteObject",
        "sndPlaySoundA",
        "Sleep",
    };
    return kNames;
}

bool TraceFilter::Keeps(std::string_view op) const {
    // When everything is set, the ops set is never looked at.
    return everything || ops.find(op) != ops.end();
}

bool TraceFilter::KeepsCall(std::string_view proc) const {
    // Calls are kept either when the op "call" is kept, which keeps every procedure, or when this
    // procedure is named by a call:NAME item.
    return Keeps("call") || procs.find(proc) != procs.end();
}

std::optional<TraceFilter> ParseTraceOps(std::string_view list) {
    constexpr std::string_view kCallPrefix = "call:";
    TraceFilter filter;
    filter.everything = false;
    std::size_t begin = 0;
    // The <= also reads the empty item after a trailing comma; an empty list yields one empty
    // item, which names no op and so returns nullopt. For example, "line,call:Foo" gives ops
    // {line} and procs {Foo}. A bare "call:" fails the size check and is looked up as an op name,
    // which fails.
    while (begin <= list.size()) {
        const std::size_t comma = std::min(list.find(',', begin), list.size());
        const std::string_view item = list.substr(begin, comma - begin);
        begin = comma + 1;
        if (item.starts_with(kCallPrefix) && item.size() > kCallPrefix.size()) {
            filter.procs.emplace(item.substr(kCallPrefix.size()));
            continue;
        }
        const auto& names = TraceOpNames();
        if (std::find(names.begin(), names.end(), item) == names.end()) return std::nullopt;
        filter.ops.emplace(item);
    }
    return filter;
}

TraceWriter::TraceWriter(std::FILE* out, Clock clock, TraceFilter filter)
    : out_(out), clock_(std::move(clock)), filter_(std::move(filter)) {
    // A quarter is reserved beyond the threshold so that the record which crosses it usually fits
    // without a reallocation.
    buffer_.reserve(kFlushAt + (kFlushAt >> 2));
}

TraceWriter::~TraceWriter() {
    // Writes out any lines still held; the result is not checked.
    Flush();
}

TraceWriter::Record::Record(TraceWriter& writer, std::string_view op)
    : JsonObject(writer.buffer_), writer_(writer) {
    // The clock is read as the record begins, before any of its members are added.
    AddInt("t", writer.clock_());
    AddString("op", op);
}

TraceWriter::Record::~Record() {
    Close();
    // The object is closed before the commit, so the closing brace comes before the newline.
    writer_.Committed();
}

void TraceWriter::Committed() {
    buffer_ += '\n';
    if (buffer_.size() >= kFlushAt) Flush();
}

bool TraceWriter::Flush() {
    // After a failure, new lines are thrown away but the buffer is still cleared, so it does not
    // keep growing.
    if (!buffer_.empty() && !failed_) {
        failed_ = std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size();
    }
    buffer_.clear();
    if (!failed_) failed_ = std::fflush(out_) != 0;
    return !failed_;
}

}  // namespace quirandel
