// The player page's sound, on the audio thread: the console machine's
// samples (48 kHz, mono, -1..1) come from the page a frame at a time and go
// out 128 at a time. A short queue carries them across the frames' jitter;
// the page's 60 frames a second make slightly more than the 48000 the
// context takes, so a queue past its mark drops one sample a block, which
// no ear hears, instead of a frame's worth at once, which would click. An
// empty queue (muted, paused, late) lets the last level fade to 0 over some
// tens of milliseconds rather than jump there.
'use strict';
const kStartQueued = 1600;  // two frames before the first sample goes out
const kHighQueued = 2400;   // three frames: 50 ms, the latency's bound here
const kCapacity = 16384;
const kFade = 0.999;        // a sample's share of the level left without samples
const kSilent = 1 / 65536;  // below the samples' last bit: silence

class VopSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = new Float32Array(kCapacity);
    this.read = 0;
    this.queued = 0;
    this.started = false;
    this.level = 0;
    this.blocks = 0;
    this.port.onmessage = (event) => {
      if (event.data === 'flush') {
        this.queued = 0;
        this.started = false;
        return;
      }
      for (const sample of event.data) {
        if (this.queued === kCapacity) break;  // far behind: the newest waits for room
        this.queue[(this.read + this.queued) % kCapacity] = sample;
        ++this.queued;
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (!this.started && this.queued >= kStartQueued) this.started = true;
    if (this.started && this.queued > kHighQueued) {
      this.read = (this.read + 1) % kCapacity;
      --this.queued;
    }
    for (let i = 0; i < out.length; ++i) {
      if (this.started && this.queued > 0) {
        this.level = this.queue[this.read];
        this.read = (this.read + 1) % kCapacity;
        --this.queued;
      } else {
        this.level = Math.abs(this.level) < kSilent ? 0 : this.level * kFade;
      }
      out[i] = this.level;
    }
    if (this.queued === 0) this.started = false;
    // The queue's length now and then, for the page's measure of latency.
    if (++this.blocks % 64 === 0) this.port.postMessage(this.queued);
    return true;
  }
}

registerProcessor('vop-sound', VopSound);
