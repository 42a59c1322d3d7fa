// An output that plays nothing: the cost of a running AudioWorklet alone.
class Silence extends AudioWorkletProcessor {
  process() { return true; }
}
registerProcessor('silence', Silence);
