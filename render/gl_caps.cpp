/*
 * Turns what the current GL context reports into flags and function pointers that the drawing code
 * can test. The driver strings go through set_caps_from_strings into gl_caps, the entry points go
 * into gl_ext, and init_gl_caps combines both with the settings to choose the shader paths. It
 * needs a current context, and must run before code that relies on gl_caps or calls through
 * gl_ext. The draw counters and the helper that binds a texture to another unit live here too.
 */
#include "render/gl_caps.h"

#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "platform/platform.h"
#include "render/shader.h"

GlCaps gl_caps;
GlEntryPoints gl_ext;

bool has_extension(const char *list, const char *name)
{
    size_t n = strlen(name);
    if (!list || !n)
        return false;
    // strstr also finds the name inside longer words, so a hit that fails the test below only
    // moves the search on. Looking for "GL_EXT_texture" in "GL_EXT_texture3D GL_EXT_texture", the
    // first hit is followed by "3" and rejected, the second ends the list and counts.
    for (const char *p = list; (p = strstr(p, name)) != nullptr; p += n) {
        // The p == list test has to come first, because p[-1] would otherwise read before the
        // string.
        bool starts = p == list || p[-1] == ' ';
        bool ends = p[n] == 0 || p[n] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

// Keeps the pointers without copying the text, so the strings must live as long as gl_caps is
// read. A null becomes the text "NULL", which can be printed and matches no extension.
void set_caps_from_strings(const char *vendor, const char *renderer, const char *version, const char *extensions,
                           int texture_units)
{
    gl_caps.vendor = vendor ? vendor : "NULL";
    gl_caps.renderer = renderer ? renderer : "NULL";
    gl_caps.version = version ? version : "NULL";
    gl_caps.extensions = extensions ? extensions : "NULL";
    gl_caps.major = gl_caps.minor = 0;
    // sscanf leaves a number it cannot read untouched, hence the zeroes above: "NULL" gives 0.0,
    // "2.1.0 driver" gives 2 and 1.
    sscanf(gl_caps.version, "%d.%d", &gl_caps.major, &gl_caps.minor);
    const char *list = gl_caps.extensions;
    gl_caps.generate_mipmap = has_extension(list, "GL_SGIS_generate_mipmap");
    gl_caps.framebuffer_object = has_extension(list, "GL_EXT_framebuffer_object");
    gl_caps.multitexture = has_extension(list, "GL_ARB_multitexture");
    gl_caps.fragment_shader = has_extension(list, "GL_ARB_fragment_shader");
    gl_caps.vertex_shader = has_extension(list, "GL_ARB_vertex_shader");
    // Edge clamping is part of OpenGL from 1.2 and texture compression from 1.3, so a newer driver
    // need not list the extensions for them.
    bool at_least_1_2 = gl_caps.major > 1 || (gl_caps.major == 1 && gl_caps.minor >= 2);
    bool at_least_1_3 = gl_caps.major > 1 || (gl_caps.major == 1 && gl_caps.minor >= 3);
    gl_caps.clamp_to_edge = at_least_1_2 || has_extension(list, "GL_EXT_texture_edge_clamp") ||
                            has_extension(list, "GL_SGIS_texture_edge_clamp");
    gl_caps.texture_compression = at_least_1_3 || has_extension(list, "GL_ARB_texture_compression");
    gl_caps.texture_units = gl_caps.multitexture && texture_units > 0 ? texture_units : 1;
    // Only a first answer from the strings; init_gl_caps narrows it once the entry points are
    // known.
    gl_caps.shaders_possible = gl_caps.fragment_shader && gl_caps.vertex_shader && gl_caps.texture_units >= 4;
}

// F is deduced from the slot, so the cast always matches the pointer type declared for it.
template <typename F> static void fetch(F &slot, const char *name)
{
    slot = (F)gl_proc_address(name);
}

static void fetch_entry_points()
{
    GlEntryPoints &e = gl_ext;
    fetch(e.ActiveTextureARB, "glActiveTextureARB");
    fetch(e.ClientActiveTextureARB, "glClientActiveTextureARB");
    fetch(e.MultiTexCoord2fARB, "glMultiTexCoord2fARB");
    fetch(e.MultiTexCoord3fARB, "glMultiTexCoord3fARB");
    fetch(e.MultiTexCoord4fARB, "glMultiTexCoord4fARB");
    fetch(e.GenFramebuffersEXT, "glGenFramebuffersEXT");
    fetch(e.DeleteFramebuffersEXT, "glDeleteFramebuffersEXT");
    fetch(e.BindFramebufferEXT, "glBindFramebufferEXT");
    fetch(e.FramebufferTexture2DEXT, "glFramebufferTexture2DEXT");
    fetch(e.CheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT");
    fetch(e.GenRenderbuffersEXT, "glGenRenderbuffersEXT");
    fetch(e.DeleteRenderbuffersEXT, "glDeleteRenderbuffersEXT");
    fetch(e.BindRenderbufferEXT, "glBindRenderbufferEXT");
    fetch(e.RenderbufferStorageEXT, "glRenderbufferStorageEXT");
    fetch(e.FramebufferRenderbufferEXT, "glFramebufferRenderbufferEXT");
    fetch(e.CreateShaderObjectARB, "glCreateShaderObjectARB");
    fetch(e.ShaderSourceARB, "glShaderSourceARB");
    fetch(e.CompileShaderARB, "glCompileShaderARB");
    fetch(e.CreateProgramObjectARB, "glCreateProgramObjectARB");
    fetch(e.AttachObjectARB, "glAttachObjectARB");
    fetch(e.LinkProgramARB, "glLinkProgramARB");
    fetch(e.UseProgramObjectARB, "glUseProgramObjectARB");
    fetch(e.DeleteObjectARB, "glDeleteObjectARB");
    fetch(e.GetObjectParameterivARB, "glGetObjectParameterivARB");
    fetch(e.GetInfoLogARB, "glGetInfoLogARB");
    fetch(e.GetUniformLocationARB, "glGetUniformLocationARB");
    fetch(e.Uniform1iARB, "glUniform1iARB");
    fetch(e.Uniform1fARB, "glUniform1fARB");
    fetch(e.Uniform3fvARB, "glUniform3fvARB");
    fetch(e.UniformMatrix3fvARB, "glUniformMatrix3fvARB");
    fetch(e.VertexAttribPointerARB, "glVertexAttribPointerARB");
    fetch(e.EnableVertexAttribArrayARB, "glEnableVertexAttribArrayARB");
    fetch(e.DisableVertexAttribArrayARB, "glDisableVertexAttribArrayARB");
    fetch(e.CompressedTexImage2DARB, "glCompressedTexImage2DARB");
}

// A driver may list an extension and still return null for a function, so the pointers are tested
// apart from the strings.
static bool shader_entry_points_present()
{
    const GlEntryPoints &e = gl_ext;
    return e.CreateShaderObjectARB && e.ShaderSourceARB && e.CompileShaderARB && e.CreateProgramObjectARB &&
           e.AttachObjectARB && e.LinkProgramARB && e.UseProgramObjectARB && e.DeleteObjectARB &&
           e.GetObjectParameterivARB && e.GetInfoLogARB && e.GetUniformLocationARB && e.Uniform1iARB &&
           e.Uniform3fvARB && e.UniformMatrix3fvARB && e.ActiveTextureARB;
}

void init_gl_caps()
{
    GLint units = 1;
    const char *extensions = (const char *)glGetString(GL_EXTENSIONS);
    if (has_extension(extensions, "GL_ARB_multitexture"))
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    set_caps_from_strings((const char *)glGetString(GL_VENDOR), (const char *)glGetString(GL_RENDERER),
                          (const char *)glGetString(GL_VERSION), extensions, units);
    log_printf("GL vendor: %s\nGL renderer: %s\nGL version: %s\n", gl_caps.vendor, gl_caps.renderer, gl_caps.version);
    if (gl_caps.multitexture)
        log_printf("%d texture units\n", gl_caps.texture_units);
    fetch_entry_points();
    // Has to follow fetch_entry_points, as the test reads gl_ext.
    gl_caps.shaders_possible = gl_caps.shaders_possible && shader_entry_points_present();
    gl_caps.read = true;
    // build_programs comes last so that it runs only when the setting asks for shaders and the
    // driver can take them.
    gl_caps.model_shaders = settings.use_shader.index == 1 && gl_caps.shaders_possible && build_programs();
    int method = settings.render_texture.index; // 3 "Shaders/Copy", 4 "Shaders/Direct"
    gl_caps.ground_shaders = gl_caps.model_shaders && (method == 3 || method == 4);
}

DrawCounters draw_counters;

void bind_texture_unit(GLenum unit, unsigned texture)
{
    if (!gl_ext.ActiveTextureARB)
        return;
    draw_counters.texture_binds++;
    gl_ext.ActiveTextureARB(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    // glBindTexture acts on the active unit, so leaving another one active would send later plain
    // binds to the wrong place.
    gl_ext.ActiveTextureARB(GL_TEXTURE0_ARB);
}
