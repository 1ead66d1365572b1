// Measurements that must not touch the test process: a body run in a child
// process, whose memory may be limited and whose peak resident size is
// counted from a point the body chooses.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace testutil {

// What a child reported: the "key=value" lines of the text its body
// returned.
using ChildReport = std::map<std::string, std::string>;

// Runs `body` in a child process and returns the lines of what it returned.
// The test fails (and the report is empty) when the child does not end
// within `seconds` (times kPatience; it is then killed), ends by a signal,
// or throws.
ChildReport RunInChild(const std::function<std::string()>& body, double seconds);

// The peak resident size of this process (VmHWM) starts again from what it
// holds now; false where the system cannot do that.
bool ResetPeak();
// This process's resident size now (VmRSS) and its peak (VmHWM), in bytes;
// -1 when they cannot be read.
int64_t ResidentBytes();
int64_t PeakBytes();

// Gives this process `extra` bytes of address space beyond what it has now
// (RLIMIT_AS); false when the limit cannot be set. For a child alone.
bool LimitAddressSpace(uint64_t extra);

}  // namespace testutil
