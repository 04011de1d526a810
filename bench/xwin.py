"""A small window-and-pixel reader over libX11 (ctypes), so the bench can find a
contender's window and poll its pixels without starting a process per look."""

import ctypes
import ctypes.util

_lib = ctypes.util.find_library("X11") or "libX11.so.6"
x11 = ctypes.CDLL(_lib)

Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int),
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", Window),
        ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
        ("data", ctypes.c_void_p),
        ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
    ]


_ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)

x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                           ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
x11.XInternAtom.restype = Atom
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
    ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.POINTER(XImage), ctypes.c_int, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
x11.XSetErrorHandler.restype = ctypes.c_void_p
x11.XSetErrorHandler.argtypes = [_ErrorHandler]

ZPixmap = 2
IsViewable = 2
AnyPropertyType = 0


# A window can vanish or unmap between two requests; Xlib's default handler
# would end the bench on the first BadWindow/BadMatch.
@_ErrorHandler
def _ignore_errors(_display, _event):
    return 0


class Display:
    def __init__(self, name=None):
        self.d = x11.XOpenDisplay(name.encode() if name else None)
        if not self.d:
            raise RuntimeError("cannot open X display %r" % (name,))
        x11.XSetErrorHandler(_ignore_errors)
        self.root = x11.XDefaultRootWindow(self.d)
        self._pid = x11.XInternAtom(self.d, b"_NET_WM_PID", 0)
        self._name = x11.XInternAtom(self.d, b"_NET_WM_NAME", 0)
        self._wm_name = x11.XInternAtom(self.d, b"WM_NAME", 0)

    def close(self):
        if self.d:
            x11.XCloseDisplay(self.d)
            self.d = None

    def _children(self, w):
        root, parent = Window(), Window()
        kids = ctypes.POINTER(Window)()
        n = ctypes.c_uint()
        if not x11.XQueryTree(self.d, w, ctypes.byref(root), ctypes.byref(parent),
                              ctypes.byref(kids), ctypes.byref(n)):
            return []
        out = [kids[i] for i in range(n.value)]
        if kids:
            x11.XFree(kids)
        return out

    def windows(self):
        """Every window below the root, depth first."""
        out, stack = [], [self.root]
        while stack:
            w = stack.pop()
            for c in self._children(w):
                out.append(c)
                stack.append(c)
        return out

    def _prop(self, w, atom):
        typ, fmt = Atom(), ctypes.c_int()
        n, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        if x11.XGetWindowProperty(self.d, w, atom, 0, 1024, 0, AnyPropertyType, ctypes.byref(typ),
                                  ctypes.byref(fmt), ctypes.byref(n), ctypes.byref(after),
                                  ctypes.byref(data)) != 0 or not data.value:
            return None, 0, 0
        try:
            if fmt.value == 32:
                arr = ctypes.cast(data, ctypes.POINTER(ctypes.c_long))
                return [arr[i] for i in range(n.value)], 32, n.value
            return ctypes.string_at(data, n.value), fmt.value, n.value
        finally:
            x11.XFree(data)

    def pid(self, w):
        v, fmt, n = self._prop(w, self._pid)
        return v[0] if fmt == 32 and n else None

    def name(self, w):
        for atom in (self._name, self._wm_name):
            v, fmt, _ = self._prop(w, atom)
            if fmt == 8 and v is not None:
                return v.decode("utf-8", "replace")
        return ""

    def attributes(self, w):
        a = XWindowAttributes()
        if not x11.XGetWindowAttributes(self.d, w, ctypes.byref(a)):
            return None
        return a

    def sample(self, w, x, y, width, height, points):
        """The (r, g, b) of the window's pixels at points (relative to x, y) in
        one read of the rectangle, or None while the window can't be read
        (unmapped, gone)."""
        img = x11.XGetImage(self.d, w, x, y, width, height, 0xFFFFFFFF, ZPixmap)
        if not img:
            return None
        try:
            im = img.contents
            masks = []
            for m in (im.red_mask, im.green_mask, im.blue_mask):
                shift = (m & -m).bit_length() - 1 if m else 0
                masks.append((m, shift))
            out = []
            for i, j in points:
                p = x11.XGetPixel(img, i, j)
                out.append(tuple(((p & m) >> s) & 0xFF for m, s in masks))
            return out
        finally:
            x11.XDestroyImage(img)
