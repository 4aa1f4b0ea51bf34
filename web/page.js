// The page around the show: the start screen, whose click takes the
// one-copy lock, puts the page full screen and starts the show (browsers
// allow full screen and sound only in answer to the user); the captions'
// font; and what the page says when a show has ended or could not start.
//
// The body's data-state says where the page is: loading, ready (the start
// screen), starting, showing, ended, refused (another tab shows it) or
// failed.
'use strict';

(function() {
    var CAPTION_FACE = 'ＭＳ 明朝';
    var CAPTION_FONT = 'caption-mincho.woff2';
    var LOCK_NAME = 'quirandel-show';
    // Touch screens are tapped, not clicked.
    var touch = window.matchMedia && window.matchMedia('(hover: none) and (pointer: coarse)').matches;
    var CLICK = touch ? 'Tap' : 'Click';
    var TEXT = {
        loading: 'Loading…',
        ready: CLICK + ' to start the show. It fills the screen; ' +
               (touch ? 'a tap ends it.' : 'a click or a key ends it.'),
        ended: 'The show has ended. ' + CLICK + ' to watch it again.',
        refused: 'QUIRANDEL is already showing in another tab or window of this browser. ' +
                 CLICK + ' to try again.',
        // What went wrong in a visitor's words, and what to do about it.
        fromFile: 'This page was opened as a file, and browsers do not let a file start ' +
                  'the show. Serve its folder over http (for example with ' +
                  '"python3 -m http.server" in it) and open the http:// address.',
        missingScript: 'The show could not be loaded: its file quirandel.js did not arrive. ' +
                       'Reload the page; if this happens again, the site is missing files.',
        notLoaded: 'The show could not be loaded: its file quirandel.wasm is missing or ' +
                   'damaged, or the connection failed. Reload the page; if this happens ' +
                   'again, the site is missing files.',
        failed: 'The show stopped because of an error. Reload the page to watch it again.',
    };

    var body = document.body;
    var canvas = document.getElementById('screen');
    var notice = document.getElementById('notice');
    var message = document.getElementById('message');
    var startButton = document.getElementById('start');
    var music = document.getElementById('music');

    var show = null;
    var lockRefused = false;
    var releaseLock = null;

    function enter(state, text) {
        body.dataset.state = state;
        message.textContent = text || '';
        notice.hidden = state === 'starting' || state === 'showing';
        canvas.hidden = state !== 'showing';
        startButton.hidden = state !== 'ready' && state !== 'ended' && state !== 'refused';
    }

    // ?seed=N repeats the figures of a run, as quirandel-render --seed N does.
    function seedFromAddress() {
        var seed = new URLSearchParams(window.location.search).get('seed');
        return seed !== null && /^[0-9]{1,20}$/.test(seed) ? seed : undefined;
    }

    // Holds the lock while the show runs: resolves to false when another tab
    // holds it. Without Web Locks (an address that is neither https nor
    // localhost) tabs cannot see each other, and every tab may show.
    function takeLock() {
        if (!navigator.locks) return Promise.resolve(true);
        return new Promise(function(resolve) {
            navigator.locks.request(LOCK_NAME, {ifAvailable: true}, function(lock) {
                resolve(lock !== null);
                if (lock === null) return undefined;
                return new Promise(function(release) {
                    releaseLock = release;
                });
            }).catch(function() {
                resolve(true);
            });
        });
    }

    function letGoOfLock() {
        if (releaseLock) releaseLock();
        releaseLock = null;
    }

    // Refused or not available (a frame that may not): the show runs in the
    // window as it is.
    function enterFullScreen() {
        var root = document.documentElement;
        if (!root.requestFullscreen || document.fullscreenElement) return Promise.resolve();
        return root.requestFullscreen().catch(function() {});
    }

    function leaveFullScreen() {
        if (document.fullscreenElement && document.exitFullscreen) {
            document.exitFullscreen().catch(function() {});
        }
    }

    function start() {
        var state = body.dataset.state;
        if (!show || (state !== 'ready' && state !== 'ended' && state !== 'refused')) return;
        enter('starting');
        takeLock().then(function(held) {
            lockRefused = !held;
            // A refused start still goes to the show, which ends at once.
            return held ? enterFullScreen() : undefined;
        }).then(function() {
            show.callMain([]);
        }).catch(fail);
    }

    // The technical reason goes to the console, for whoever runs the site.
    function fail(what, text) {
        console.warn('quirandel:', what);
        music.pause();
        canvas.style.cursor = '';
        letGoOfLock();
        leaveFullScreen();
        enter('failed', text || TEXT.failed);
    }

    // What the show asks of the page (browser_library.js).
    var page = {
        seed: seedFromAddress(),
        lockRefused: function() {
            return lockRefused;
        },
        showScreen: function() {
            enter('showing');
        },
        ended: function() {
            letGoOfLock();
            leaveFullScreen();
            enter(lockRefused ? 'refused' : 'ended', lockRefused ? TEXT.refused : TEXT.ended);
        },
    };

    // Without the font the captions take the browser's serif face.
    function loadCaptionFont() {
        if (!window.FontFace) return Promise.resolve();
        var face = new FontFace(CAPTION_FACE, 'url(' + CAPTION_FONT + ')');
        document.fonts.add(face);
        return face.load().catch(function(error) {
            console.warn('quirandel: the captions\' font did not load:', error);
        });
    }

    // The whole notice is the start button's target too: a click anywhere
    // starts the show, as does Enter or Space on the button.
    notice.addEventListener('click', start);
    if (window.location.protocol === 'file:') {
        enter('failed', TEXT.fromFile);
        return;
    }
    if (typeof makeQuirandel !== 'function') {
        enter('failed', TEXT.missingScript);
        return;
    }
    enter('loading', TEXT.loading);
    var fontLoaded = loadCaptionFont();
    var loaded = false;
    makeQuirandel({
        canvas: canvas,
        music: music,
        page: page,
        onAbort: function(what) {
            fail(what, loaded ? TEXT.failed : TEXT.notLoaded);
        },
    }).then(function(module) {
        show = module;
        loaded = true;
        return fontLoaded;
    }).then(function() {
        enter('ready', TEXT.ready);
        startButton.focus();
    }, function(error) {
        fail(error, TEXT.notLoaded);
    });
})();
