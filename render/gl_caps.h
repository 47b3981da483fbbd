// What the GL driver offers, read once after the context is made current, and
// the extension entry points beyond OpenGL 1.1 (null when the driver lacks one).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

struct GlCaps {
    const char *vendor = "NULL";
    const char *renderer = "NULL";
    const char *version = "NULL";
    const char *extensions = "NULL";
    int major = 0;
    int minor = 0;
    bool generate_mipmap = false;    // GL_SGIS_generate_mipmap
    bool framebuffer_object = false; // GL_EXT_framebuffer_object
    bool multitexture = false;       // GL_ARB_multitexture
    bool fragment_shader = false;    // GL_ARB_fragment_shader
    bool vertex_shader = false;      // GL_ARB_vertex_shader
    bool texture_compression = false;
    bool clamp_to_edge = false;
    int texture_units = 1;
    bool shaders_possible = false;
    bool model_shaders = false;  // programs built and in use for models
    bool ground_shaders = false; // and for the ground
    bool read = false;
};
extern GlCaps gl_caps;

// Whole blank-separated word match: a name that only begins a longer word is absent.
bool has_extension(const char *list, const char *name);
// Fills gl_caps from driver strings (testable without a driver).
void set_caps_from_strings(const char *vendor, const char *renderer, const char *version, const char *extensions,
                           int texture_units);
// Reads the driver, fetches the entry points and decides which shader paths are on.
void init_gl_caps();

struct GlEntryPoints {
    PFNGLACTIVETEXTUREARBPROC ActiveTextureARB;
    PFNGLCLIENTACTIVETEXTUREARBPROC ClientActiveTextureARB;
    PFNGLMULTITEXCOORD2FARBPROC MultiTexCoord2fARB;
    PFNGLMULTITEXCOORD3FARBPROC MultiTexCoord3fARB;
    PFNGLMULTITEXCOORD4FARBPROC MultiTexCoord4fARB;
    PFNGLGENFRAMEBUFFERSEXTPROC GenFramebuffersEXT;
    PFNGLDELETEFRAMEBUFFERSEXTPROC DeleteFramebuffersEXT;
    PFNGLBINDFRAMEBUFFEREXTPROC BindFramebufferEXT;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC FramebufferTexture2DEXT;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC CheckFramebufferStatusEXT;
    PFNGLGENRENDERBUFFERSEXTPROC GenRenderbuffersEXT;
    PFNGLDELETERENDERBUFFERSEXTPROC DeleteRenderbuffersEXT;
    PFNGLBINDRENDERBUFFEREXTPROC BindRenderbufferEXT;
    PFNGLRENDERBUFFERSTORAGEEXTPROC RenderbufferStorageEXT;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC FramebufferRenderbufferEXT;
    PFNGLCREATESHADEROBJECTARBPROC CreateShaderObjectARB;
    PFNGLSHADERSOURCEARBPROC ShaderSourceARB;
    PFNGLCOMPILESHADERARBPROC CompileShaderARB;
    PFNGLCREATEPROGRAMOBJECTARBPROC CreateProgramObjectARB;
    PFNGLATTACHOBJECTARBPROC AttachObjectARB;
    PFNGLLINKPROGRAMARBPROC LinkProgramARB;
    PFNGLUSEPROGRAMOBJECTARBPROC UseProgramObjectARB;
    PFNGLDELETEOBJECTARBPROC DeleteObjectARB;
    PFNGLGETOBJECTPARAMETERIVARBPROC GetObjectParameterivARB;
    PFNGLGETINFOLOGARBPROC GetInfoLogARB;
    PFNGLGETUNIFORMLOCATIONARBPROC GetUniformLocationARB;
    PFNGLUNIFORM1IARBPROC Uniform1iARB;
    PFNGLUNIFORM1FARBPROC Uniform1fARB;
    PFNGLUNIFORM3FVARBPROC Uniform3fvARB;
    PFNGLUNIFORMMATRIX3FVARBPROC UniformMatrix3fvARB;
    PFNGLVERTEXATTRIBPOINTERARBPROC VertexAttribPointerARB;
    PFNGLENABLEVERTEXATTRIBARRAYARBPROC EnableVertexAttribArrayARB;
    PFNGLDISABLEVERTEXATTRIBARRAYARBPROC DisableVertexAttribArrayARB;
    PFNGLCOMPRESSEDTEXIMAGE2DARBPROC CompressedTexImage2DARB;
};
extern GlEntryPoints gl_ext;

// Binds a 2D texture on another texture unit and returns to unit 0; nothing
// without multitexturing.
void bind_texture_unit(GLenum unit, unsigned texture);

// Counted by the drawing code for the render statistics; the scene pass
// starts them at 0.
struct DrawCounters {
    int texture_binds;
    int billboards;
};
extern DrawCounters draw_counters;
