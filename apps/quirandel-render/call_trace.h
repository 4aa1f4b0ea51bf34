// The "call" records of the trace: at the entry of every procedure of Form1,
// its name and every field of the form at that moment.
#pragma once

#include "platform/virtual/trace_writer.h"
#include "show/form1.h"

namespace quirandel {

class CallTracer final : public EntryObserver {
  public:
    explicit CallTracer(TraceWriter& trace) : trace_(trace) {}
    void Entered(const char* proc, const Form1& form) override;

  private:
    TraceWriter& trace_;
};

}  // namespace quirandel
