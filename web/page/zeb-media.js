// The show's name for the system's media controls (the lock screen, the notification shade, a
// headset's display): the Media Session's metadata, set when the show's sound starts, where the
// browser has the Media Session. The page calls zebMedia.playing() at each start.
(function () {
  'use strict';
  function playing() {
    if (!('mediaSession' in navigator) || typeof MediaMetadata !== 'function') return;
    navigator.mediaSession.metadata = new MediaMetadata({
      title: "ZEB '98 invitation",
      artist: "ZEB '98",
      album: '11/13 april 1998',
      artwork: [192, 512].map(function (size) {
        return { src: new URL('zeb98-icon-' + size + '.png', document.baseURI).href,
                 sizes: size + 'x' + size, type: 'image/png' };
      }),
    });
    navigator.mediaSession.playbackState = 'playing';
  }
  window.zebMedia = { playing: playing };
})();
