// The page around the show: the start screen, whose click takes the
// one-copy lock, puts the page full screen and starts the show (browsers
// allow full screen and sound only in answer to the user); the captions'
// font; and what the page says when a show has ended.
//
// The body's data-state says where the page is: loading, ready (the start
// screen), starting, showing, ended, refused (another tab shows it) or
// failed.
'use strict';

(function() {
    var CAPTION_FACE = 'ＭＳ 明朝';
    var CAPTION_FONT = 'caption-mincho.woff2';
    var LOCK_NAME = 'quirandel-show';
    var TEXT = {
        loading: 'Loading…',
        ready: 'Click to start the show. It fills the screen; a click or a key ends it.',
        ended: 'The show has ended. Click to watch it again.',
        refused: 'QUIRANDEL is already showing in another tab or window of this browser. ' +
                 'Click to try again.',
        failed: 'The show stopped: ',
    };

    var body = document.body;
    var canvas = document.getElementById('screen');
    var notice = document.getElementById('notice');
    var message = document.getElementById('message');
    var music = document.getElementById('music');

    var show = null;
    var lockRefused = false;
    var releaseLock = null;

    function enter(state, text) {
        body.dataset.state = state;
        message.textContent = text || '';
        notice.hidden = state === 'starting' || state === 'showing';
        canvas.hidden = state !== 'showing';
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

    function fail(what) {
        music.pause();
        canvas.style.cursor = '';
        letGoOfLock();
        leaveFullScreen();
        enter('failed', TEXT.failed + what);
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

    enter('loading', TEXT.loading);
    notice.addEventListener('click', start);
    var fontLoaded = loadCaptionFont();
    makeQuirandel({
        canvas: canvas,
        music: music,
        page: page,
        onAbort: function(what) {
            fail(what);
        },
    }).then(function(module) {
        show = module;
        return fontLoaded;
    }).then(function() {
        enter('ready', TEXT.ready);
    }, function(error) {
        fail(error);
    });
})();
