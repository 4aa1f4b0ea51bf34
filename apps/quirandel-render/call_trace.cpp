/*
 * Turns each procedure entry of the form into a "call" trace record, but only when the trace
 * filter keeps that procedure's name. The record carries the name and a "fields" object, which the
 * form fills by visiting its own fields with a writer that maps each value type to a JSON member.
 */
#include "apps/quirandel-render/call_trace.h"

namespace quirandel {

namespace {

class FieldWriter final : public FieldVisitor {
  public:
    explicit FieldWriter(JsonObject& fields) : fields_(fields) {}
    void Field(const char* name, const RECT& value) override {
        // A RECT becomes a nested object holding its four edges.
        fields_.AddObject(name)
            .AddInt("Left", value.Left)
            .AddInt("Top", value.Top)
            .AddInt("Right", value.Right)
            .AddInt("Bottom", value.Bottom);
    }
    void Field(const char* name, Single value) override { fields_.AddFloat(name, value); }
    void Field(const char* name, Integer value) override { fields_.AddInt(name, value); }
    void Field(const char* name, Long value) override { fields_.AddInt(name, value); }
    void Field(const char* name, double value) override { fields_.AddDouble(name, value); }

  private:
    JsonObject& fields_;
};

}  // namespace

void CallTracer::Entered(const char* proc, const Form1& form) {
    if (!trace_.Filter().KeepsCall(proc)) return;
    auto record = trace_.Begin("call");
    record.AddString("proc", proc);
    JsonObject fields = record.AddObject("fields");
    FieldWriter writer(fields);
    form.VisitFields(writer);
}

}  // namespace quirandel
