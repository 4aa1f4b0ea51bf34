// The page's half of the web platform (browser.h): the canvas, input, the
// page's visibility, clocks, files on the server, the music element and
// text. The page hands over its parts when it makes the module:
//   canvas  the show's <canvas>
//   music   the <audio> element for the music
//   page    showScreen(), ended(), lockRefused(), seed (a decimal string or
//           undefined)

mergeInto(LibraryManager.library, {
    $QuirandelWeb: {
        context: null,
        input: [],
        listeners: null,
        resized: false,
        fullScreen: false,
        textCanvas: null,
        textContext: null,
        coverage: null,

        pixelRatio: function() {
            return window.devicePixelRatio > 0 ? window.devicePixelRatio : 1;
        },

        // A page's address folder is its path up to the last slash.
        folder: function() {
            var path = window.location.pathname;
            var slash = path.lastIndexOf('/');
            return slash <= 0 ? '/' : path.substring(0, slash);
        },
    },

    quirandel_web_begin__deps: ['$QuirandelWeb'],
    quirandel_web_begin: function() {
        var web = QuirandelWeb;
        web.input = [];
        web.resized = false;
        web.fullScreen = !!document.fullscreenElement;
        var listeners = {
            pointerdown: function() {
                web.input.push({kind: 0});
            },
            keydown: function(event) {
                if (event.repeat || event.isComposing) return;
                // AltGr types characters; browsers report it as Ctrl+Alt on
                // some systems.
                var altGraph = event.getModifierState && event.getModifierState('AltGraph');
                var ctrl = event.ctrlKey && !altGraph;
                var alt = event.altKey && !altGraph;
                web.input.push({kind: 1, key: event.key, ctrl: ctrl, alt: alt, meta: event.metaKey});
                // Keys alone must not scroll, search or move the focus;
                // shortcuts stay the browser's.
                if (!ctrl && !alt && !event.metaKey) event.preventDefault();
            },
            contextmenu: function(event) {
                event.preventDefault();
            },
            fullscreenchange: function() {
                var now = !!document.fullscreenElement;
                if (web.fullScreen && !now) web.input.push({kind: 2});
                web.fullScreen = now;
            },
            resize: function() {
                web.resized = true;
            },
        };
        web.listeners = listeners;
        for (var name in listeners) {
            (name === 'resize' ? window : document).addEventListener(name, listeners[name], true);
        }
    },

    quirandel_web_end__deps: ['$QuirandelWeb'],
    quirandel_web_end: function() {
        var web = QuirandelWeb;
        var listeners = web.listeners;
        web.listeners = null;
        for (var name in listeners) {
            (name === 'resize' ? window : document).removeEventListener(name, listeners[name], true);
        }
        web.input = [];
        Module['page'].ended();
    },

    quirandel_web_screen__deps: ['$QuirandelWeb'],
    quirandel_web_screen: function(size) {
        var ratio = QuirandelWeb.pixelRatio();
        HEAP32[size >> 2] = Math.round(window.innerWidth * ratio);
        HEAP32[(size >> 2) + 1] = Math.round(window.innerHeight * ratio);
    },

    quirandel_web_pixel_ratio__deps: ['$QuirandelWeb'],
    quirandel_web_pixel_ratio: function() {
        return QuirandelWeb.pixelRatio();
    },

    quirandel_web_size_canvas__deps: ['$QuirandelWeb'],
    quirandel_web_size_canvas: function(width, height) {
        var canvas = Module['canvas'];
        canvas.width = width;
        canvas.height = height;
        QuirandelWeb.context = canvas.getContext('2d', {alpha: false});
    },

    quirandel_web_take_resize__deps: ['$QuirandelWeb'],
    quirandel_web_take_resize: function() {
        var resized = QuirandelWeb.resized;
        QuirandelWeb.resized = false;
        return resized ? 1 : 0;
    },

    quirandel_web_present__deps: ['$QuirandelWeb'],
    quirandel_web_present: function(rgba, x, y, w, h) {
        var bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, w * h * 4);
        QuirandelWeb.context.putImageData(new ImageData(bytes, w, h), x, y);
    },

    quirandel_web_show_screen: function() {
        Module['page'].showScreen();
    },

    quirandel_web_show_pointer: function(visible) {
        Module['canvas'].style.cursor = visible ? '' : 'none';
    },

    quirandel_web_next_input__deps: ['$QuirandelWeb'],
    quirandel_web_next_input: function(key, keySize, modifiers) {
        var event = QuirandelWeb.input.shift();
        if (!event) return -1;
        if (event.kind === 1) {
            stringToUTF8(event.key, key, keySize);
            HEAP32[modifiers >> 2] = (event.ctrl ? 1 : 0) | (event.alt ? 2 : 0) | (event.meta ? 4 : 0);
        }
        return event.kind;
    },

    quirandel_web_page_hidden: function() {
        return document.hidden ? 1 : 0;
    },

    quirandel_web_wait_until_shown__deps: ['$Asyncify'],
    quirandel_web_wait_until_shown: function() {
        return Asyncify.handleAsync(function() {
            return new Promise(function(resolve) {
                function check() {
                    if (document.hidden) return;
                    document.removeEventListener('visibilitychange', check);
                    resolve();
                }
                document.addEventListener('visibilitychange', check);
                check();
            });
        });
    },

    quirandel_web_monotonic_ms: function() {
        return performance.now();
    },

    quirandel_web_local_time: function(fields) {
        var now = new Date();
        var values = [now.getFullYear(), now.getMonth() + 1, now.getDate(), now.getHours(),
                      now.getMinutes(), now.getSeconds() + now.getMilliseconds() / 1000];
        for (var i = 0; i < values.length; ++i) HEAPF64[(fields >> 3) + i] = values[i];
    },

    quirandel_web_random_seed: function(words) {
        var given = Module['page'].seed;
        var low, high;
        if (given !== undefined) {
            var seed = BigInt.asUintN(64, BigInt(given));
            low = Number(BigInt.asUintN(32, seed));
            high = Number(seed >> BigInt(32));
        } else {
            var random = new Uint32Array(2);
            crypto.getRandomValues(random);
            low = random[0];
            high = random[1];
        }
        HEAPU32[words >> 2] = low;
        HEAPU32[(words >> 2) + 1] = high;
    },

    quirandel_web_program_folder__deps: ['$QuirandelWeb'],
    quirandel_web_program_folder: function(out, size) {
        var folder = QuirandelWeb.folder();
        stringToUTF8(folder, out, size);
        return lengthBytesUTF8(folder);
    },

    // A folder answers with a redirect to its name with a slash, or with a
    // listing; a static host that answers every name with its own page
    // answers with HTML too. None of them is a sound file.
    quirandel_web_look_up__deps: ['$Asyncify'],
    quirandel_web_look_up: function(path) {
        var url = UTF8ToString(path);
        return Asyncify.handleAsync(function() {
            return fetch(url, {method: 'HEAD', cache: 'no-store'}).then(function(response) {
                var type = response.headers.get('Content-Type') || '';
                var file = response.ok && !response.redirected && !/^text\/html/i.test(type);
                return file ? 0 : 1;
            }, function() {
                return 2;
            });
        });
    },

    quirandel_web_lock_refused: function() {
        return Module['page'].lockRefused() ? 1 : 0;
    },

    // A file that cannot be played is silence, as on the desktop.
    quirandel_web_play_music: function(path, loop) {
        var music = Module['music'];
        music.loop = !!loop;
        music.src = UTF8ToString(path);
        var playing = music.play();
        if (playing) playing.catch(function() {});
    },

    quirandel_web_stop_music: function() {
        var music = Module['music'];
        music.pause();
        music.loop = false;
    },

    quirandel_web_text_draw__deps: ['$QuirandelWeb'],
    quirandel_web_text_draw: function(text, face, pixelSize, bold, italic, penFraction, box) {
        var web = QuirandelWeb;
        if (!web.textCanvas) {
            web.textCanvas = document.createElement('canvas');
        }
        var string = UTF8ToString(text);
        // The named face, else the browser's serif face.
        var font = (italic ? 'italic ' : '') + (bold ? 'bold ' : '') + pixelSize + 'px ' +
                   JSON.stringify(UTF8ToString(face)) + ', serif';
        var context = web.textCanvas.getContext('2d', {willReadFrequently: true});
        context.font = font;
        var metrics = context.measureText(string);
        // The font's own ascent and descent where the browser tells them.
        var ascent = Math.ceil(metrics.fontBoundingBoxAscent || pixelSize * 0.9);
        var descent = Math.ceil(metrics.fontBoundingBoxDescent || pixelSize * 0.3);
        // Room for what a slant or a stroke puts outside the advance and the
        // line box.
        var margin = Math.ceil(pixelSize / 2) + 2;
        var width = Math.ceil(penFraction + metrics.width) + 2 * margin;
        var height = ascent + descent + 2 * margin;
        if (!(width > 0 && height > 0) || width * height > (1 << 26)) return 0;
        web.textCanvas.width = width;
        web.textCanvas.height = height;
        // Sizing the canvas reset its state.
        context.font = font;
        context.fillStyle = '#fff';
        context.textBaseline = 'alphabetic';
        context.fillText(string, margin + penFraction, margin + ascent);
        web.coverage = context.getImageData(0, 0, width, height).data;
        HEAP32[box >> 2] = width;
        HEAP32[(box >> 2) + 1] = height;
        HEAP32[(box >> 2) + 2] = margin;
        HEAP32[(box >> 2) + 3] = margin;
        return 1;
    },

    quirandel_web_text_coverage__deps: ['$QuirandelWeb'],
    quirandel_web_text_coverage: function(out) {
        var pixels = QuirandelWeb.coverage;
        for (var i = 0, n = pixels.length / 4; i < n; ++i) HEAPU8[out + i] = pixels[4 * i + 3];
        QuirandelWeb.coverage = null;
    },
});
