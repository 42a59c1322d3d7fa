// The page's offline copy: once the page has brought its files, the site's service worker
// (zeb-sw.js, beside this module, its scope the folder the site is in) is registered, and keeps
// the whole site for visits without a network. Registered only then, the worker finds the big
// files in the browser's cache, where the page has just put them, instead of fetching them a
// second time over a poor network.
//
// Nothing depends on it: where the browser has no service workers (an old one, a private
// window, a page opened from a file), or refuses this one, the page works as it does without.
const kLookEveryMs = 500;

function loaded(zeb98) {
  const phase = zeb98.state().phase;
  return phase === 'ready' || phase === 'running' || phase === 'ended';
}

export function keepOffline(zeb98) {
  if (!('serviceWorker' in navigator) || !/^https?:$/.test(window.location.protocol)) return;
  const register = () => {
    navigator.serviceWorker.register(new URL('zeb-sw.js', import.meta.url).href)
      .then((registration) => registration.update())
      .catch(() => {});  // no offline copy: the page itself goes on as it is
  };
  const look = () => { if (loaded(zeb98)) register(); else setTimeout(look, kLookEveryMs); };
  look();
}
