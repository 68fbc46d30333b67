/*
 * Holds the JavaScript through which the page calls the host and hears its events. invoke posts a
 * command as JSON text and returns a promise for the parsed reply; listen and unlisten register
 * with the host through invoke and keep the page's handlers in a map by event. The host calls
 * __deliver to run the handlers of one event. Without the message handler the script returns early
 * and defines nothing.
 */
#pragma once
// The script the host injects at document start into the main window's page: it defines
// window.__TOLVARIC_HOST__ (see docs/wire-contract.md) and the drag region's mouse handling.

#include <string_view>

namespace tolvaric::platform {

// The script below and the signal name in desktop.cpp spell this name out again, so all three must
// change together.
inline constexpr std::string_view kBridgeHandlerName = "tolvaric";

// postMessage and the JSON functions are captured at document start, so page code that replaces
// them later does not affect the bridge. A handler is stored only after the host has answered with
// an id, because unlisten finds it by that id. __deliver walks a copy of the list, so a handler
// may remove itself, and an error in one handler does not keep the next from running.
inline constexpr std::string_view kBridgeScript = R"JS((() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.tolvaric;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const listeners = new Map();
  const invoke = (command, args) => {
    let text;
    try {
      text = stringify({command: String(command), args: args === undefined ? {} : args});
    } catch (error) {
      return Promise.reject(error);
    }
    return post(text).then(
        (reply) => (typeof reply === 'string' ? parse(reply) : reply),
        (error) => {
          throw error instanceof Error ? error : new Error(String(error));
        });
  };
  const listen = (event, handler) =>
      invoke('plugin:event|listen', {event}).then((id) => {
        if (!listeners.has(event)) listeners.set(event, []);
        listeners.get(event).push({id, handler});
        return id;
      });
  const unlisten = (event, eventId) => {
    const list = listeners.get(event);
    if (list) {
      const index = list.findIndex((entry) => entry.id === eventId);
      if (index >= 0) list.splice(index, 1);
    }
    return invoke('plugin:event|unlisten', {event, eventId}).then(() => undefined);
  };
  const deliver = (event, payload) => {
    const list = listeners.get(event);
    if (!list) return;
    for (const entry of list.slice()) {
      try {
        entry.handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  };
  const host = Object.freeze({version: 1, invoke, listen, unlisten, __deliver: deliver});
  Object.defineProperty(window, '__TOLVARIC_HOST__',
                        {value: host, writable: false, configurable: false, enumerable: false});
  const excluded = 'button, a, input, select, textarea, [contenteditable]';
  window.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    const region = event.target.closest('[data-tolvaric-drag-region]');
    if (!region) return;
    const control = event.target.closest(excluded);
    if (control && region.contains(control)) return;
    if (event.detail === 1) {
      invoke('plugin:window|start_dragging', {}).catch(() => {});
    } else if (event.detail === 2) {
      invoke('plugin:window|internal_toggle_maximize', {}).catch(() => {});
    }
  }, true);
})();
)JS";

}  // namespace tolvaric::platform
