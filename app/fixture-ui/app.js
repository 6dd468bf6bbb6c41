// A stand-in for the built web UI: shows the key it received and, when the
// shell's test hook listens, reports it.
const key = window.__MIREL_APP_KEY__;
document.body.setAttribute('data-key', key || '');
const hook = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.mirelTest;
if (hook) hook.postMessage(String(key));
