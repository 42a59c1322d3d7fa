#!/usr/bin/env python3
"""The live zebinvit.exe under Wine and Xvfb, driven by xdotool as a viewer would:
  tests/cross/live-test.py BUILD_WIN NATIVE_BUILD OUT_DIR

In a Wine prefix made fresh for the test, holding nothing of the build but the three programs and
the two content files (so a missing DLL would stop the show), it checks that
  - every DLL the programs import is one of Windows' own (Wine's builtins in the new prefix);
  - the title shows (an F12 screenshot, kept for a person to look at);
  - the pace: an F12 screenshot of the browser is one of the native show's frames, byte for byte
    in its pixels, and 10 s later another one is a native frame no more passes on than the
    slots of 1/70 s in between allow (the show never runs ahead of its clock; how close to 70
    passes a second it comes is this machine's speed under Wine, printed, and only a floor far
    below what a loaded machine of two cores gives is asserted). The browser's picture follows
    both its passes (the orbit's dots) and the frame clock (the orbit's shape); where the
    clock's ticks and the slots of the passes fall close together, a tick now and then lands on
    the other side of a pass, and that picture is none of the native ones, so a few screenshots
    are taken until one is;
  - Escape reaches the browser and a quick F3 tap changes its section (the text window's pixels
    change far more than the orbit's motion changes them alone);
  - Escape twice ends the show with the native closing text and status 0: started without a
    console, the window first turns into the PC's text screen with the closing text, compared
    pixel for pixel (sampled in the window's 4:3 picture) with the screen drawn here from the
    closing text and the native build's text font, and waits there until a key;
  - closing the window ends it the same way, each close sent once, the moment the window is
    mapped, while the show still starts: the X desktop's WM_DELETE_WINDOW (as a window manager
    sends it) and Windows' WM_CLOSE (as taskkill sends it); the show ends onto its text screen,
    and a second close there ends the program;
  - zebinvit.exe is a windowed (GUI subsystem) program, zebcapture.exe and zebpack.exe console
    programs, read from their PE headers.
The screenshots are kept in OUT_DIR for a person to look at. Every Wine start has the test's
display (a wineserver that lingers from a start without one makes the next start's window
fail), and every wait is for the thing itself, with a bound far beyond what two cores need; a
failure prints the show's own output."""
import atexit, ctypes, ctypes.util, os, re, shutil, struct, subprocess, sys, tempfile, time, zlib

build, native, out = (os.path.abspath(p) for p in sys.argv[1:4])
# The build's way of running a Windows program under Wine (its emulator too).
wine_run = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'win', 'wine-run.sh'))
prefix = os.path.join(build, 'wine-live')
programs = ['zebinvit.exe', 'zebcapture.exe', 'zebpack.exe']


# The show under way, if any: a failure prints what it said.
show = None


def fail(message):
    print('FAIL: ' + message, file=sys.stderr)
    if show is not None:
        if show.poll() is None:
            show.kill()
        stdout, stderr = show.communicate()
        print(f'the show (status {show.returncode}) printed:\n{stdout.decode(errors="replace")}'
              f'{stderr.decode(errors="replace")}', file=sys.stderr)
    sys.exit(1)


def wine(*args, **kwargs):
    return subprocess.Popen([wine_run, prefix, *args], **kwargs)


def png_rgb(path):
    """The RGB bytes of an 8-bit RGB PNG (as libpng's simplified writer makes them)."""
    data = open(path, 'rb').read()
    pos, idat, width, height = 8, b'', 0, 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            if depth != 8 or colour != 2:
                fail(f'{path}: not an 8-bit RGB PNG')
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), width * 3, [], bytearray(width * 3)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 3] if x >= 3 else 0
            b, c = prev[x], prev[x - 3] if x >= 3 else 0
            if kind == 1: line[x] = (line[x] + a) & 255
            elif kind == 2: line[x] = (line[x] + b) & 255
            elif kind == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, b''.join(rows)


def fnv1a(data):
    h = 0xcbf29ce484222325
    for byte in data:
        h = ((h ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return f'{h:016x}'


def xdo(*args):
    return subprocess.run(['xdotool', *args], capture_output=True, text=True, env=env).stdout.strip()


# Bounds of the waits: far beyond what they take on a loaded machine of two cores (the window
# opens in 1 to 3 s, a screenshot is written within 0.5 s, the show ends within 3 s of its
# last Escape or its close).
kWindowSeconds = 120
kShotSeconds = 60
kEndSeconds = 90


def find_window():
    start = time.time()
    while time.time() < start + kWindowSeconds:
        found = xdo('search', '--name', "ZEB '98")
        if found:
            print(f"the show's window opened after {time.time() - start:.1f} s")
            return found.split()[-1]
        if show.poll() is not None:
            fail("the show ended before its window opened")
        time.sleep(0.2)
    fail(f"the show's window did not open within {kWindowSeconds} s")


class XMapEvent(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('event', ctypes.c_ulong), ('window', ctypes.c_ulong),
                ('override_redirect', ctypes.c_int)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [('type', ctypes.c_int), ('xmap', XMapEvent), ('xclient', XClientMessageEvent),
                ('pad', ctypes.c_long * 24)]


class MapWatch:
    """An X client of the test's own (Xlib through ctypes) that sees the show's window the moment
    the server maps it (MapNotify on the root window), before any look by xdotool could, and sends
    it a window manager's close."""
    MapNotify, ClientMessage, SubstructureNotifyMask = 19, 33, 1 << 19

    def __init__(self):
        x = self.x = ctypes.CDLL(ctypes.util.find_library('X11') or 'libX11.so.6')
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for name in ('XDefaultRootWindow', 'XInternAtom'):
            getattr(x, name).restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
        for name in ('XPending', 'XNextEvent', 'XSync', 'XFlush', 'XConnectionNumber'):
            getattr(x, name).argtypes = [ctypes.c_void_p] + ([ctypes.POINTER(XEvent)] if name == 'XNextEvent' else
                                                              [ctypes.c_int] if name == 'XSync' else [])
        # A window that went away before it was looked at is no failure (Xlib's default ends us).
        self.ignore = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        x.XSetErrorHandler(self.ignore)
        self.display = x.XOpenDisplay(env['DISPLAY'].encode())
        if not self.display:
            fail('the test could not open its own X connection')
        x.XSelectInput(self.display, x.XDefaultRootWindow(self.display), self.SubstructureNotifyMask)
        x.XSync(self.display, 0)

    def named(self, window):
        name = ctypes.c_void_p()
        if not self.x.XFetchName(self.display, window, ctypes.byref(name)) or not name.value:
            return False
        found = ctypes.string_at(name.value) == b"ZEB '98"
        self.x.XFree(name)
        return found

    def wait_for_window(self):
        start = time.time()
        while time.time() < start + kWindowSeconds:
            while self.x.XPending(self.display):
                event = XEvent()
                self.x.XNextEvent(self.display, ctypes.byref(event))
                if event.type == self.MapNotify and self.named(event.xmap.window):
                    print(f"the show's window was mapped after {time.time() - start:.1f} s")
                    return event.xmap.window
            if show.poll() is not None:
                fail('the show ended before its window opened')
            time.sleep(0.01)
        fail(f"the show's window did not open within {kWindowSeconds} s")

    def close(self, window):
        event = XEvent()
        event.xclient.type = self.ClientMessage
        event.xclient.window = window
        event.xclient.message_type = self.x.XInternAtom(self.display, b'WM_PROTOCOLS', 0)
        event.xclient.format = 32
        event.xclient.data[0] = self.x.XInternAtom(self.display, b'WM_DELETE_WINDOW', 0)
        self.x.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.x.XFlush(self.display)


def key(window, name):
    xdo('windowfocus', '--sync', window)
    xdo('key', '--delay', '20', name)


shots = 0


def screenshot(folder, window):
    """F12, then the screenshot's pixels (waits for the file to be complete)."""
    global shots
    number = shots
    shots += 1
    key(window, 'F12')
    path = os.path.join(folder, f'zeb98-{number:04d}.png')
    end = time.time() + kShotSeconds
    while time.time() < end:
        if os.path.exists(os.path.join(folder, f'zeb98-{number:04d}-4x3.png')):
            time.sleep(0.3)
            shutil.copy(path, os.path.join(out, f'live-{number:04d}.png'))
            return png_rgb(path)[2]
        time.sleep(0.05)
    fail(f'F12 wrote no screenshot {number} within {kShotSeconds} s')


def end_by(what, act, again=True):
    """`act` (with `again`, again every 5 s until the show ends: a key tapped while the window is
    not focused yet goes unseen, as a viewer's is), then the show's status and its closing text.
    An end from outside is sent once: the show must see it whenever it comes."""
    global show
    end = time.time() + kEndSeconds
    act()
    while show.poll() is None and time.time() < end:
        try:
            show.wait(timeout=5)
        except subprocess.TimeoutExpired:
            if again:
                act()
    if show.poll() is None:
        fail(f'{what}: the show did not end within {kEndSeconds} s')
    stdout, stderr = show.communicate()
    if show.returncode != 0:
        fail(f'{what}: exit status {show.returncode}: {stderr.decode(errors="replace")}')
    if stdout != closing:
        fail(f'{what}: the closing text differs: {stdout!r}, native {closing!r}')
    show = None
    print(f'{what}: status 0 and the native closing text')


def pe_subsystem(path):
    """The subsystem field of a PE file's optional header: 2 windowed, 3 console."""
    data = open(path, 'rb').read()
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    if data[pe:pe + 4] != b'PE\0\0':
        fail(f'{path}: no PE header')
    return struct.unpack_from('<H', data, pe + 24 + 68)[0]


def text_font():
    """The text mode's 256 glyphs of 16 rows, from the native build's converted source."""
    source = open(os.path.join(native, 'textfont', 'textfont.cpp')).read()
    glyphs = bytes(int(v, 16) for v in re.findall(r'0x([0-9A-F]{2})', source[source.index('{'):]))
    if len(glyphs) != 4096:
        fail('the native text font has not 4096 bytes')
    return glyphs


def text_screen(lines):
    """640 x 400 pixels 00RRGGBBh: `lines` (code page 437) from row 0, column 0, grey on black."""
    font, picture = text_font(), [0] * (640 * 400)
    for row, line in enumerate(lines):
        for column, byte in enumerate(line):
            for y in range(16):
                bits = font[byte * 16 + y]
                for x in range(8):
                    if bits & (0x80 >> x):
                        picture[(row * 16 + y) * 640 + column * 8 + x] = 0xAAAAAA
    return picture


def fit_picture(width, height):
    """hostinput.cpp's FitPicture: the 4:3 rectangle the window shows the screen in."""
    h = height // 200 * 200
    while h > 0 and (h * 4 + 1) // 3 > width:
        h -= 200
    w = (h * 4 + 1) // 3
    if h == 0:
        h, w = height, (height * 4 + 1) // 3
        if w > width:
            w, h = width, width * 3 // 4
    return (width - w) // 2, (height - h) // 2, w, h


x11 = ctypes.CDLL('libX11.so.6')
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]


def window_screen(window):
    """The window's picture sampled at the middle of each of the text screen's 640 x 400 pixels."""
    geometry = dict(line.split('=', 1) for line in xdo('getwindowgeometry', '--shell', window).splitlines() if '=' in line)
    width, height = int(geometry.get('WIDTH', 0)), int(geometry.get('HEIGHT', 0))
    display = x11.XOpenDisplay(env['DISPLAY'].encode())
    if not display or width <= 0 or height <= 0:
        return None
    image = x11.XGetImage(display, int(window), 0, 0, width, height, 0xFFFFFFFF, 2)  # ZPixmap
    if not image:
        return None
    left, top, w, h = fit_picture(width, height)
    picture = [x11.XGetPixel(image, left + (2 * x + 1) * w // 1280, top + (2 * y + 1) * h // 800) & 0xFFFFFF
               for y in range(400) for x in range(640)]
    x11.XCloseDisplay(ctypes.c_void_p(display))
    return picture


def save_screen(picture, name):
    rows = b''.join(b'\0' + b''.join(struct.pack('>I', p)[1:] for p in picture[y * 640:(y + 1) * 640]) for y in range(400))
    chunk = lambda kind, body: struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    open(os.path.join(out, name), 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 640, 400, 8, 2, 0, 0, 0)) +
                                         chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def text_screen_by(what, act, window, shot):
    """`act` again every 5 s while the show's picture is not black, until the window shows the
    closing text's screen; the show must still be running there, waiting for the viewer."""
    end, acted, seen = time.time() + kEndSeconds, 0.0, None
    while time.time() < end:
        if show.poll() is not None:
            fail(f'{what}: the show ended without waiting on its text screen')
        seen = window_screen(window)
        if seen == closing_screen:
            save_screen(seen, shot)
            print(f'{what}: the window shows the closing text as the PC\'s text screen ({shot})')
            return
        if time.time() - acted >= 5 and seen is not None and any(seen):
            act()
            acted = time.time()
        time.sleep(0.2)
    if seen is not None:
        save_screen(seen, shot)
    fail(f'{what}: the window did not show the closing text within {kEndSeconds} s (last seen: {shot})')


def cleanup():
    subprocess.run(['wineserver', '-k'], env=dict(env, WINEPREFIX=prefix), stderr=subprocess.DEVNULL)
    xvfb.terminate()
    xvfb.wait()


os.makedirs(out, exist_ok=True)
shutil.rmtree(prefix, ignore_errors=True)
shutil.rmtree(prefix + '.home', ignore_errors=True)
# One display for every Wine start, the prefix's making included: a wineserver left from a start
# without a display (it lingers a few seconds) made the show's window fail at the next start
# ("Couldn't create window").
display_pipe = os.pipe()
xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(display_pipe[1]), '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                        pass_fds=[display_pipe[1]], stderr=subprocess.DEVNULL)
os.close(display_pipe[1])
env = dict(os.environ, DISPLAY=':' + os.read(display_pipe[0], 16).decode().strip())
atexit.register(cleanup)

made = wine('cmd', '/c', 'exit', env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
if made.wait() != 0:
    fail(f'the fresh Wine prefix could not be made: {made.stderr.read().decode(errors="replace")}')
# And the prefix's first session over before the show's begins.
subprocess.run(['wineserver', '-w'], env=dict(env, WINEPREFIX=prefix), check=False)
folder = os.path.join(prefix, 'drive_c', 'zeb98')
os.makedirs(folder)
for name in programs + ['tovranic.xm']:
    shutil.copy(os.path.join(build, name), folder)
shutil.copy(os.path.join(native, 'pelsark.'), os.path.join(folder, 'pelsark'))  # Windows' name of pelsark.

system = {name.lower() for name in os.listdir(os.path.join(prefix, 'drive_c', 'windows', 'system32'))}
for name in programs:
    dump = subprocess.run(['x86_64-w64-mingw32-objdump', '-p', os.path.join(folder, name)], capture_output=True, text=True).stdout
    dlls = sorted({line.split(':', 1)[1].strip() for line in dump.splitlines() if 'DLL Name:' in line})
    foreign = [dll for dll in dlls if dll.lower() not in system]
    if foreign:
        fail(f'{name} needs DLLs Windows does not have: {foreign}')
    print(f'{name}: imports only Windows\' own {", ".join(dlls)}')
    subsystem = pe_subsystem(os.path.join(folder, name))
    if subsystem != (2 if name == 'zebinvit.exe' else 3):
        fail(f'{name}: PE subsystem {subsystem}')
    print(f'{name}: a {"windowed" if subsystem == 2 else "console"} program')

# The native show's first frames and its closing text after three Escapes.
with tempfile.TemporaryDirectory() as work:
    browser = os.path.join(work, 'browser.keys')
    open(browser, 'w').write('f10 tap Escape\n')
    subprocess.run([os.path.join(native, 'zebcapture'), '--dir', native, '--max-frames', '2500', '--keys', browser,
                    '--trace', os.path.join(work, 'trace.txt')], check=True, stdout=subprocess.DEVNULL)
    frames = {}
    for line in open(os.path.join(work, 'trace.txt')):
        number, _, _, _, digest = line.split('\t')
        frames.setdefault(digest.strip(), []).append(int(number))
    keys = os.path.join(work, 'escape.keys')
    open(keys, 'w').write('f10 tap Escape\nf200 tap Escape\nf400 tap Escape\n')
    closing = subprocess.run([os.path.join(native, 'zebcapture'), '--dir', native, '--keys', keys],
                             check=True, capture_output=True).stdout
closing_screen = text_screen([line.encode('cp437') for line in closing.decode().split('\n')[-6:-1]])


def differing(a, b):
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])


def native_frame(window):
    """A screenshot that is a native frame: when F12 was sent, when its file came, its frames
    and its pixels."""
    for _ in range(12):
        sent = time.time()
        pixels = screenshot(folder, window)
        found = frames.get(fnv1a(pixels))
        if found:
            return sent, time.time(), found, pixels
        time.sleep(0.1)
    fail(f'no screenshot of the browser is one of the native frames (see live-*.png in {out})')


# The passes of a loaded machine of two cores under Wine: 70.0 to 70.1 a second seen; the floor
# tells a pace of two slots a pass (35) from a slow machine.
kFloorPassesPerSecond = 45

show = wine('C:\\zeb98\\zebinvit.exe', cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
window = find_window()
time.sleep(2)
screenshot(folder, window)  # the title, for a person to look at
key(window, 'Escape')
time.sleep(2)
sent0, came0, at0, _ = native_frame(window)
time.sleep(max(0.0, 10 - (time.time() - sent0)))
sent1, came1, at1, second = native_frame(window)
# The first picture was taken after sent0 and the second before came1: no more passes than the
# slots in between, and one for the slot under way.
most = 70 * (came1 - sent0) + 1
passes = min(at1, key=lambda f: abs(f - at0[0] - 70 * (sent1 - sent0))) - at0[0]
rate = passes / (sent1 - sent0)
print(f'browser: frames {at0[0]} and {at0[0] + passes} of the native show, {passes} passes in '
      f'{sent1 - sent0:.2f} s: {rate:.2f} passes a second (a measurement of this machine)')
if passes > most:
    fail(f'{passes} passes where the clock had only {most:.0f} slots: the show ran ahead of its clock')
if rate < kFloorPassesPerSecond:
    fail(f'{rate:.2f} passes a second: the show barely moves')

# F3: the section changes far more pixels than the orbit's motion alone does in half a second.
before = second
key(window, 'F3')
for attempt in range(20):
    after = screenshot(folder, window)
    time.sleep(0.5)
    later = screenshot(folder, window)
    section, motion = differing(before, after), differing(after, later)
    if section >= 4 * motion + 2000:
        break
print(f'browser: F3 changed {section} pixels, half a second of the orbit alone {motion}')
if section < 4 * motion + 2000:
    fail('F3 did not change the section')

text_screen_by('Escape twice', lambda: key(window, 'Escape'), window, 'live-text-screen.png')
end_by('Escape twice, then a key on the text screen', lambda: key(window, 'space'))

# The ends from outside while the show starts, each sent once. The window is shown only once the
# renderer that stays is made: a close sent to a window SDL then replaced went unseen.
watch = MapWatch()
show = wine('C:\\zeb98\\zebinvit.exe', cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
mapped = watch.wait_for_window()
watch.close(mapped)
text_screen_by('the window closed at once (WM_DELETE_WINDOW)', lambda: None, str(mapped), 'live-text-screen-closed.png')
end_by('the window closed at once, then closed again on the text screen', lambda: watch.close(mapped), again=False)

taskkill = lambda: wine('taskkill', '/im', 'zebinvit.exe', env=env, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL).wait()
show = wine('C:\\zeb98\\zebinvit.exe', cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
mapped = watch.wait_for_window()
taskkill()
text_screen_by('the window closed at once (WM_CLOSE)', lambda: None, str(mapped), 'live-text-screen-taskkill.png')
end_by('the window closed at once (WM_CLOSE), then again on the text screen', taskkill, again=False)

# No Ctrl+C here: zebinvit.exe is a windowed program, and started with no console (as here) it has
# none for Wine to hand a SIGINT to as Ctrl+C (a console's Ctrl+C and Ctrl+Break are checked on
# zebcapture.exe, win.end_request).
