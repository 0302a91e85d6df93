// The PC speaker's samples, played as the web host sends them. Playing starts
// once a little is queued (so that the feed's jitter never runs it dry) and
// starts over that way after the queue has run out; a queue grown too long
// (the page stalled and caught up) is cut back to that lead.
const kLead = Math.round(sampleRate * 0.02);
const kMostQueued = Math.round(sampleRate * 0.06);

class PcSpeaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.offset = 0; // into chunks[0]
    this.queued = 0;
    this.playing = false;
    this.port.onmessage = (e) => {
      this.chunks.push(e.data);
      this.queued += e.data.length;
      while (this.queued > kMostQueued) this.drop(this.queued - kLead);
    };
  }

  drop(count) {
    while (count > 0 && this.chunks.length) {
      const left = this.chunks[0].length - this.offset;
      const n = Math.min(left, count);
      this.offset += n;
      this.queued -= n;
      count -= n;
      if (this.offset === this.chunks[0].length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (!this.playing && this.queued >= kLead) this.playing = true;
    let i = 0;
    while (this.playing && i < out.length && this.chunks.length) {
      const chunk = this.chunks[0];
      const n = Math.min(out.length - i, chunk.length - this.offset);
      out.set(chunk.subarray(this.offset, this.offset + n), i);
      i += n;
      this.offset += n;
      this.queued -= n;
      if (this.offset === chunk.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    if (i < out.length) {
      out.fill(0, i);
      if (this.playing && !this.chunks.length) this.playing = false;
    }
    return true;
  }
}

registerProcessor('pc-speaker', PcSpeaker);
