// Building, selecting and feeding the shader programs.
#include "render/shader.h"

#include <string>

#include "platform/platform.h"
#include "render/gl_caps.h"

// Builds the shader programs slot by slot, remembers which one is bound and feeds them their
// uniforms. build_programs must succeed before select_program will bind a slot other than 0.
// select_program prefers a slot's rigid variant, and set_bones switches to the skinning one before
// it sends bones. The helpers that bind programs without updating this state put the binding back
// when they finish, because the early returns in the select functions trust it. As a global it
// starts zeroed: fixed function, nothing built.
ShaderState shader_state;

namespace
{

// Both variants of a slot append here. build_one clears the entry and delete_programs leaves it,
// so the logs can still be read after a failed build.
std::string program_logs[program_count];

// Writes the driver's info log, when it has one, to the log and keeps it for tests.
void report_log(GLhandleARB object, const char *what, int slot)
{
    GLint length = 0;
    gl_ext.GetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    // The length GL reports includes the terminating null, so 1 also means an empty log.
    if (length <= 1)
        return;
    std::string text(length, '\0');
    GLsizei written = 0;
    gl_ext.GetInfoLogARB(object, length, &written, text.data());
    text.resize(written);
    if (text.empty())
        return;
    log_printf("%s for %s:\n%s\n", what, program_name(slot), text.c_str());
    program_logs[slot] += std::string(what) + ":\n" + text + "\n";
}

GLhandleARB compile(GLenum type, const char *source, const char *what, int slot)
{
    GLhandleARB shader = gl_ext.CreateShaderObjectARB(type);
    if (!shader)
        return 0;
    gl_ext.ShaderSourceARB(shader, 1, &source, nullptr);
    gl_ext.CompileShaderARB(shader);
    // Reported before the status is checked, so warnings from a successful compile are kept and a
    // failed shader's log is read before the shader is deleted.
    report_log(shader, what, slot);
    GLint ok = 0;
    gl_ext.GetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &ok);
    if (!ok) {
        gl_ext.DeleteObjectARB(shader);
        return 0;
    }
    return shader;
}

// Each handle is stored in p as soon as it exists, so after a failure at any step delete_programs
// can still free what was made. Both shaders are compiled even if the first fails, which gives
// both logs.
bool link(ShaderProgram &p, const char *vertex, int slot)
{
    p = ShaderProgram{};
    GLhandleARB vs = compile(GL_VERTEX_SHADER_ARB, vertex, "vertex shader status", slot);
    GLhandleARB fs = compile(GL_FRAGMENT_SHADER_ARB, fragment_source(slot), "fragment shader status", slot);
    p.vertex_shader = (unsigned)(uintptr_t)vs;
    p.fragment_shader = (unsigned)(uintptr_t)fs;
    if (!vs || !fs)
        return false;
    GLhandleARB program = gl_ext.CreateProgramObjectARB();
    p.program = (unsigned)(uintptr_t)program;
    if (!program)
        return false;
    gl_ext.AttachObjectARB(program, vs);
    gl_ext.AttachObjectARB(program, fs);
    gl_ext.LinkProgramARB(program);
    report_log(program, "link status", slot);
    GLint ok = 0;
    gl_ext.GetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &ok);
    return ok != 0;
}

// The program as written, and for the model programs that skin, the same
// again with the skinning compiled out.
bool build_one(int slot)
{
    program_logs[slot].clear();
    // A slot without skinning keeps program 0 here, which the select functions read as having no
    // rigid variant.
    shader_state.rigid[slot] = ShaderProgram{};
    std::string vertex = vertex_source(slot);
    if (!link(shader_state.programs[slot], vertex.c_str(), slot))
        return false;
    // This matches the literal text of the shader source: renaming or respacing that function
    // there would silently leave the slot without a rigid variant.
    if (vertex.find("void skin(") == std::string::npos)
        return true;
    return link(shader_state.rigid[slot], ("#define RIGID\n" + vertex).c_str(), slot);
}

// GLhandleARB is a pointer on some platforms and an integer on others; the step through uintptr_t
// suits both.
GLhandleARB handle(unsigned object)
{
    return (GLhandleARB)(uintptr_t)object;
}

// A sampler's unit is stored in each program and can only be set on the bound one, so both
// variants are bound in turn. The last stays bound; set_samplers unbinds it at the end. A location
// of -1 means the program has no such active uniform.
void set_sampler(int slot, const char *name, int unit)
{
    for (const ShaderProgram *p : {&shader_state.programs[slot], &shader_state.rigid[slot]}) {
        if (!p->program)
            continue;
        GLhandleARB program = handle(p->program);
        gl_ext.UseProgramObjectARB(program);
        GLint location = gl_ext.GetUniformLocationARB(program, name);
        if (location >= 0)
            gl_ext.Uniform1iARB(location, unit);
    }
}

void use(const ShaderProgram &p)
{
    if (gl_ext.UseProgramObjectARB)
        gl_ext.UseProgramObjectARB(handle(p.program));
    shader_state.switches++;
}

// These units must agree with the drawing code: draw_terrain puts the normal texture on unit 1 and
// the specular one on unit 2, as slot 7 expects.
void set_samplers()
{
    for (int slot = 1; slot < program_count; slot++)
        set_sampler(slot, "tex", 0);
    for (int slot : {3, 4, 5, 7})
        set_sampler(slot, "nmap", 1);
    for (int slot : {5, 7})
        set_sampler(slot, "smap", 2);
    set_sampler(6, "base", 1);
    gl_ext.UseProgramObjectARB(0);
}

} // namespace

void delete_programs()
{
    // GL puts off deleting a program while it is in use, so it is unbound first.
    if (gl_ext.UseProgramObjectARB && shader_state.current)
        gl_ext.UseProgramObjectARB(0);
    for (ShaderProgram *set : {shader_state.programs, shader_state.rigid})
        for (int slot = 0; slot < program_count; slot++) {
            ShaderProgram &p = set[slot];
            for (unsigned object : {p.program, p.vertex_shader, p.fragment_shader})
                if (object && gl_ext.DeleteObjectARB)
                    gl_ext.DeleteObjectARB(handle(object));
            p = ShaderProgram{};
        }
    shader_state.current = 0;
    shader_state.built = false;
}

// An earlier build must go through delete_programs before this runs again, since link overwrites
// the stored handles.
bool build_programs()
{
    if (!gl_ext.CreateShaderObjectARB)
        return false;
    for (int slot = 1; slot < program_count; slot++)
        if (!build_one(slot)) {
            delete_programs();
            return false;
        }
    set_samplers();
    shader_state.built = true;
    shader_state.current = 0;
    return true;
}

const char *program_log(int slot)
{
    return slot >= 0 && slot < program_count ? program_logs[slot].c_str() : "";
}

void select_program(int n)
{
    if (n < 0 || n >= program_count || n == shader_state.current)
        return;
    // Slot 0 is let through even when nothing is built.
    if (n != 0 && !shader_state.built)
        return;
    shader_state.current = n;
    // Also true for slots with no rigid variant. Selecting the current slot again returns early
    // above, so it does not go back from skinning to rigid.
    shader_state.skinning = !shader_state.rigid[n].program;
    use(shader_state.skinning ? shader_state.programs[n] : shader_state.rigid[n]);
}

void select_skinning(bool on)
{
    int n = shader_state.current;
    if (n < 1 || n >= program_count || !shader_state.rigid[n].program || on == shader_state.skinning)
        return;
    shader_state.skinning = on;
    use(on ? shader_state.programs[n] : shader_state.rigid[n]);
}

void set_bones(int count, const float *centres, const float *translations, const float *rotations)
{
    int n = shader_state.current;
    if (n < 1 || n >= program_count)
        return;
    // Uniform calls act on the bound program, so this must come before them.
    select_skinning(true);
    ShaderProgram &p = shader_state.programs[n];
    GLhandleARB program = handle(p.program);
    // Locations hold until the program is linked again, and link resets this flag with the rest of
    // the record.
    if (!p.looked_up) {
        p.nbones_location = gl_ext.GetUniformLocationARB(program, "nbones");
        p.bone_c_location = gl_ext.GetUniformLocationARB(program, "bone_c");
        p.bone_t_location = gl_ext.GetUniformLocationARB(program, "bone_t");
        p.bone_r_location = gl_ext.GetUniformLocationARB(program, "bone_r");
        p.looked_up = true;
    }
    count = count < 0 ? 0 : count > max_bones ? max_bones : count;
    // A count of 0 is still sent, or the program would keep the bones of the previous draw. The
    // arrays are not read in that case.
    if (p.nbones_location >= 0)
        gl_ext.Uniform1iARB(p.nbones_location, count);
    if (count == 0)
        return;
    if (p.bone_c_location >= 0)
        gl_ext.Uniform3fvARB(p.bone_c_location, count, centres);
    if (p.bone_t_location >= 0)
        gl_ext.Uniform3fvARB(p.bone_t_location, count, translations);
    if (p.bone_r_location >= 0)
        gl_ext.UniformMatrix3fvARB(p.bone_r_location, count, GL_TRUE, rotations);
}

void set_environment_matrix(const float *rotation)
{
    float transposed[9];
    // rotation[1] (row 0, column 1) lands in transposed[3] (row 1, column 0). The upload below
    // passes GL_TRUE for row-major data, so the shader sees the transpose, which for a rotation is
    // its inverse.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            transposed[r * 3 + c] = rotation[c * 3 + r];
    if (!shader_state.built)
        return;
    int previous = shader_state.current;
    for (ShaderProgram *p : {&shader_state.programs[program_env], &shader_state.programs[program_norm_env],
                             &shader_state.rigid[program_env], &shader_state.rigid[program_norm_env]}) {
        if (!p->program)
            continue;
        GLhandleARB program = handle(p->program);
        gl_ext.UseProgramObjectARB(program);
        if (!p->envmat_looked_up) {
            p->envmat_location = gl_ext.GetUniformLocationARB(program, "envmat");
            p->envmat_looked_up = true;
        }
        if (p->envmat_location >= 0)
            gl_ext.UniformMatrix3fvARB(p->envmat_location, 1, GL_TRUE, transposed);
    }
    // The loop bound other programs without touching shader_state, so the one it records is bound
    // again. A slot without a rigid variant uses its entry in programs; for slot 0 that is program
    // 0, fixed function.
    const ShaderProgram &bound = shader_state.skinning || !shader_state.rigid[previous].program
                                     ? shader_state.programs[previous]
                                     : shader_state.rigid[previous];
    gl_ext.UseProgramObjectARB(handle(bound.program));
}
