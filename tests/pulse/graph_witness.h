// PipeWire's own record of its graph's cycles, beside the sound the tests
// hear. A graph that misses a cycle (a node that has not finished when the
// next cycle begins) drops or delays that cycle's sound at every node: the
// speakers' monitor then has a gap or a splice that no client made. On a
// virtual machine whose host stops even real-time threads for 20 ms now
// and then, this happens although the graph's cycle is as long as PipeWire
// makes it on virtual machines. So a witness that hears a gap or a splice
// on PipeWire asks this record whether the server lost cycles meanwhile.
//
// It runs pw-profiler on the server of PULSE_SERVER for as long as it
// lives; on a PulseAudio server it records nothing.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <istream>

namespace pulse_test {

// The cycles in a pw-profiler log in which a node was started and had not
// finished when the next cycle began.
int MissedCyclesIn(std::istream& log);

class GraphWitness {
 public:
  GraphWitness();
  ~GraphWitness();
  GraphWitness(const GraphWitness&) = delete;
  GraphWitness& operator=(const GraphWitness&) = delete;

  // The cycles so far in which a node of the graph was started and had not
  // finished when the next one began; ends the record (0 on PulseAudio).
  int missedCycles();

 private:
  void stop();

  pid_t pid_ = -1;
  std::filesystem::path folder_;
};

}  // namespace pulse_test
