// SIGTERM, SIGINT and SIGHUP as a request to end, readable both as a flag
// and as a descriptor that poll() can wait on beside the X connection: a
// pause of seconds ends as soon as one arrives. A signal already set to be
// ignored when the program starts (nohup, a background job) stays ignored.
// Once one has come, the process ends within half a second whatever the
// display server does: the steps that end the show run meanwhile, and
// whatever they wait for (a server that does not answer) is cut short.
#pragma once

namespace quirandel {

class EndSignals {
  public:
    // Installs the handlers; one object at a time.
    EndSignals();
    // Puts the previous handlers back; from then on the end takes its time.
    // Destroyed after the connections to the server are closed.
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Becomes readable once a signal has arrived; -1 when no pipe could be
    // made (the flag still works, pauses then run to their end).
    int WakeFd() const;
    bool Received() const;
};

}  // namespace quirandel
