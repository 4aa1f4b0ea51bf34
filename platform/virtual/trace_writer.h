// The offline renderer's trace: JSON Lines, one object per call, written
// through a large buffer so that a pass with every record costs little.
// Numbers are written as the shortest text that reads back to the same value
// of their own type: a float as a float (0.3f is "0.3"), a double as a double.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quirandel {

// JSON text pieces, appended to `out`.
void AppendJsonString(std::string& out, std::string_view utf8);
void AppendJsonFloat(std::string& out, float value);    // not finite: null
void AppendJsonDouble(std::string& out, double value);  // not finite: null

// One JSON object being written into a string; members are appended in call
// order and the object is closed by Close() or at the end of its life.
class JsonObject {
  public:
    explicit JsonObject(std::string& out);
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;
    ~JsonObject() { Close(); }

    JsonObject& AddInt(std::string_view key, std::int64_t value);
    JsonObject& AddFloat(std::string_view key, float value);
    JsonObject& AddDouble(std::string_view key, double value);
    JsonObject& AddBool(std::string_view key, bool value);
    JsonObject& AddString(std::string_view key, std::string_view value);
    // A nested object; finish it before adding to this one again.
    JsonObject AddObject(std::string_view key);
    void Close();

  private:
    void Key(std::string_view key);

    std::string& out_;
    bool first_ = true;
    bool open_ = true;
};

// Which records a trace keeps: everything, or the listed ops, where an item
// "call:NAME" keeps the call records of procedure NAME alone.
struct TraceFilter {
    bool everything = true;
    std::set<std::string, std::less<>> ops;
    std::set<std::string, std::less<>> procs;

    bool Keeps(std::string_view op) const;
    bool KeepsCall(std::string_view proc) const;
    bool operator==(const TraceFilter&) const = default;
};

// Every op a trace can hold, "call" first.
const std::vector<std::string_view>& TraceOpNames();

// Parses a comma-separated list of ops and call:NAME items; nullopt when an
// item is empty or names no op.
std::optional<TraceFilter> ParseTraceOps(std::string_view list);

class TraceWriter {
  public:
    using Clock = std::function<std::int64_t()>;

    // `out` is not closed here; `clock` gives the virtual milliseconds.
    TraceWriter(std::FILE* out, Clock clock, TraceFilter filter = {});
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;
    ~TraceWriter();

    const TraceFilter& Filter() const { return filter_; }

    // One line of the trace: {"t":..., "op":..., members...}, ended at the
    // end of the Record's life.
    class Record : public JsonObject {
      public:
        Record(TraceWriter& writer, std::string_view op);
        ~Record();

      private:
        TraceWriter& writer_;
    };
    Record Begin(std::string_view op) { return Record(*this, op); }

    // Writes what is buffered; false once any write has failed.
    bool Flush();

  private:
    void Committed();

    std::FILE* out_;
    Clock clock_;
    TraceFilter filter_;
    std::string buffer_;
    bool failed_ = false;
};

}  // namespace quirandel
