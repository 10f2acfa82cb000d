// The player page's sound: the console machine's samples from the module
// (player.cpp's playerSound*) through an AudioWorklet (sound-worklet.js)
// into the page's audio, started at the first click or key as browsers
// require, with a mute button. VopNES's machine has no sound: the page
// makes none for it and shows no button.
'use strict';
function vopPlayerSound(module, {muted = false, button = null, workletUrl = 'sound-worklet.js'} = {}) {
  let context = null, node = null, analyser = null;
  let starting = null;
  let queued = 0;  // the samples the audio thread held when it last said

  function showButton() {
    if (!button) return;
    button.hidden = false;
    // Pressed is muted: the button is named for that, its text says the sound's state.
    button.setAttribute('aria-label', 'Mute');
    button.textContent = muted ? 'Sound: off' : 'Sound: on';
    button.setAttribute('aria-pressed', String(muted));
  }

  // Only while heard does the module keep samples: muted, it makes none.
  function sample() {
    module._playerSound(muted || !node ? 0 : 1);
  }

  function start() {
    if (starting) return starting;
    starting = (async () => {
      context = new AudioContext({sampleRate: 48000, latencyHint: 'interactive'});
      await context.audioWorklet.addModule(workletUrl);
      node = new AudioWorkletNode(context, 'vop-sound', {numberOfInputs: 0, outputChannelCount: [1]});
      node.port.onmessage = (event) => { queued = event.data; };
      analyser = context.createAnalyser();
      analyser.fftSize = 2048;
      node.connect(analyser);
      analyser.connect(context.destination);
      if (context.state !== 'running') await context.resume();
      sample();
    })();
    return starting;
  }

  // Without Web Audio's worklets (an old browser, or a page served over
  // plain http from another machine, which is no secure context) the game
  // plays on, silent.
  function gesture() {
    start().catch(() => {});
  }
  window.addEventListener('pointerdown', gesture, {capture: true});
  window.addEventListener('keydown', gesture, {capture: true});

  function setMuted(on) {
    muted = on;
    if (muted && node) node.port.postMessage('flush');
    sample();
    showButton();
  }

  if (button) {
    button.addEventListener('click', () => {
      setMuted(!muted);
      // The keys stay the game's: Enter on the button would press it again.
      document.getElementById('vop-screen')?.focus();
    });
  }
  showButton();
  sample();

  return {
    // After the frames of a callback: their samples to the audio thread.
    feed() {
      const count = module._playerSoundTake();
      if (!count || !node || muted) return;
      const heard = new Int16Array(module.HEAPU8.buffer, module._playerSoundSamples(), count);
      const samples = new Float32Array(count);
      for (let i = 0; i < count; ++i) samples[i] = heard[i] / 32768;
      node.port.postMessage(samples, [samples.buffer]);
    },
    // A game started afresh keeps the sampling chosen.
    restarted() {
      if (node) node.port.postMessage('flush');
      sample();
    },
    get muted() { return muted; },
    // The embedding page's mute and unmute commands.
    setMuted,
    get running() { return context?.state === 'running'; },
    // From a sample's making to its sound: the queue it waits in, then the
    // browser's own buffering; null before the audio runs.
    get latencyMs() {
      if (!context) return null;
      return 1000 * (queued / context.sampleRate + context.baseLatency + (context.outputLatency || 0));
    },
    // The largest level the analyser holds now (its last 2048 samples), 0-1.
    peak() {
      if (!analyser) return 0;
      const data = new Float32Array(analyser.fftSize);
      analyser.getFloatTimeDomainData(data);
      let most = 0;
      for (const v of data) most = Math.max(most, Math.abs(v));
      return most;
    },
  };
}
