// The show's name for the system's media controls (the lock screen, the notification shade, a
// headset's display): the Media Session's metadata, set when the show's sound starts, where the
// browser has the Media Session. The page calls zebMedia.playing(words) at each start, with the
// pack's own name and heading when it has them (zeb-contract.js's zebPackWords).
(function () {
  'use strict';
  function playing(words) {
    if (!('mediaSession' in navigator) || typeof MediaMetadata !== 'function') return;
    navigator.mediaSession.metadata = new MediaMetadata({
      title: words ? words.name + ' invitation' : "ZEB '98 invitation",
      artist: words ? words.name : "ZEB '98",
      album: words ? words.heading : '11/13 april 1998',
      // The 512 one padded for masks: a third the bytes of the painting at 512, which the
      // first visit would otherwise move as well.
      artwork: [['zeb98-icon-192.png', 192], ['zeb98-icon-maskable-512.png', 512]].map(function (icon) {
        return { src: new URL(icon[0], document.baseURI).href, sizes: icon[1] + 'x' + icon[1], type: 'image/png' };
      }),
    });
    navigator.mediaSession.playbackState = 'playing';
  }
  window.zebMedia = { playing: playing };
})();
