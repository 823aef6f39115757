#pragma once
// The GL entry points: libepoxy's loader on the desktop; in the browser,
// emscripten's own OpenGL ES 3.0 binding over WebGL 2, where no loader exists.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
// Extension names (anisotropic filtering) that WebGL 2 offers.
#include <GLES2/gl2ext.h>
#else
#include <epoxy/gl.h>
#endif
