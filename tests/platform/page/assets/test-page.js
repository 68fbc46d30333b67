// The page the desktop host shows when the real front end has not been built, and the page its
// window tests drive. It records the events it receives and announces its first view unless a
// test asked it to wait.
const host = window.__TOLVARIC_HOST__;
window.__testEvents = [];
window.__testReady = (async () => {
  if (!host) return false;
  for (const name of ['app:close-requested', 'app:brand-overlay-change', 'fmod-migration:progress']) {
    await host.listen(name, (payload) => window.__testEvents.push({name, payload}));
  }
  if (localStorage.getItem('tolvaric-test-hold-view') !== '1') {
    await host.invoke('app_initial_view_ready', {holdBrandOverlay: false}).catch((error) => {
      window.__testViewError = error.message;
    });
  }
  return true;
})();
document.getElementById('close').addEventListener('click', () => {
  host.invoke('window_close', {});
});
