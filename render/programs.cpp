// GLSL of the seven programs (GLSL 1.10 over the ARB shader objects, using
// the fixed-function state for matrices, light 0, material and fog).
#include <string>

#include "render/shader.h"

namespace
{

// Opens each program text below, since skin_code sizes its bone arrays with MAX_BONE and a GLSL
// macro must be defined before its use. skin() accepts bone indices below nbones, so nbones must
// not exceed the 10 given here or the shader reads past those arrays.
#define HEADER "#define MAX_BONE 10\n"

// Bones are rest-position centres, translations and row-major rotations
// (uploaded transposed so that bone_r[b] * v rotates v).
const char *skin_code = R"(
uniform int nbones;
uniform vec3 bone_c[MAX_BONE];
uniform vec3 bone_t[MAX_BONE];
uniform mat3 bone_r[MAX_BONE];

void skin(out vec4 position, out vec3 normal, out vec3 tangent)
{
#ifdef RIGID
    position = gl_Vertex;
    normal = gl_Normal;
    tangent = gl_MultiTexCoord1.xyz;
#else
    if (nbones == 0) {
        position = gl_Vertex;
        normal = gl_Normal;
        tangent = gl_MultiTexCoord1.xyz;
        return;
    }
    vec3 p = vec3(0.0);
    vec3 n = vec3(0.0);
    vec3 t = vec3(0.0);
    for (int i = 0; i < 4; i++) {
        float w = gl_MultiTexCoord2[i];
        int b = int(gl_MultiTexCoord3[i] + 0.5);
        if (w == 0.0 || b < 0 || b >= nbones)
            continue;
        mat3 r = bone_r[b];
        p += w * (r * (gl_Vertex.xyz - bone_c[b]) + bone_t[b]);
        n += w * (r * gl_Normal);
        t += w * (r * gl_MultiTexCoord1.xyz);
    }
    position = vec4(p, 1.0);
    normal = n;
    tangent = t;
#endif
}
)";

// Light 0 is directional; its position is already in eye space.
const char *light_terms_code = R"(
varying vec4 diffuse;
varying vec4 ambient;
varying vec3 light_dir;

void light_terms(bool global_ambient)
{
    light_dir = normalize(gl_LightSource[0].position.xyz);
    diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;
    ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient;
    if (global_ambient)
        ambient += gl_LightModel.ambient * gl_FrontMaterial.ambient;
    ambient.a = min(ambient.a, 1.0);
}
)";

// Exponential fog over the eye distance: exp2(-log2(e) * density * z) = e^(-density * z).
const char *fog_code = R"(
vec4 fog(vec4 colour, float z)
{
    float f = clamp(exp2(-1.4426950408889634 * gl_Fog.density * z), 0.0, 1.0);
    return vec4(mix(gl_Fog.color.rgb, colour.rgb, f), colour.a);
}
)";

// Uses light_dir, eye_position, ambient, diffuse and fog() without declaring them, so it has to
// follow those declarations and fog_code. In lit() the highlight term stays 0 on faces turned away
// from the light, which keeps highlights off unlit sides. mapped_normal() makes the tangent
// perpendicular to the normal before building the third axis. A map texel of (0.5, 0.5, 1.0)
// unpacks to (0, 0, 1) and gives back n itself.
const char *lit_fragment_code = R"(
vec4 lit(vec3 n, vec4 texel, vec3 specular_colour, float shininess)
{
    vec3 l = normalize(light_dir);
    vec3 view = normalize(eye_position);
    float nl = dot(n, l);
    float rl = 0.0;
    if (nl < 0.0)
        nl = 0.0;
    else
        rl = max(dot(reflect(view, n), l), 0.0);
    vec4 colour = (ambient + diffuse * nl) * texel;
    colour.rgb += specular_colour * gl_LightSource[0].specular.rgb * pow(rl, shininess);
    return fog(colour, length(eye_position));
}

vec3 mapped_normal(vec3 n, vec3 t, vec4 map)
{
    vec3 m = map.rgb * 2.0 - 1.0;
    t = normalize(t - n * dot(n, t));
    vec3 b = cross(n, t);
    return normalize(t * m.x + b * m.y + n * m.z);
}
)";

// A polar map of the reflected direction: angle from up is the distance from the centre.
const char *env_fragment_code = R"(
uniform mat3 envmat;
uniform sampler2D tex;
varying vec3 eye_position;
varying vec3 eye_normal;

vec4 environment(vec3 n)
{
    vec3 v = normalize(envmat * reflect(normalize(eye_position), n));
    vec2 horizontal = v.xz;
    float len = length(horizontal);
    horizontal = len > 1e-6 ? horizontal / len : vec2(0.0);
    vec2 st = horizontal * acos(clamp(v.y, -1.0, 1.0)) / 6.283185307179586 + 0.5;
    return texture2D(tex, st) * gl_Color;
}
)";

// Calls skin(), so it must come after skin_code. Eye space has the camera at the origin, which
// lets the fragment code use eye_position both as the view direction and as the fog distance.
// skin() does not rescale its weights: with bones in use they must add up to 1, and weights adding
// up to 0.5 would pull a vertex halfway to the origin. The normal and tangent are passed on
// without normalizing, because interpolation would change their length anyway.
const char *model_vertex_common = R"(
varying vec3 eye_position;
varying vec3 eye_normal;
varying vec3 eye_tangent;

void model_vertex()
{
    vec4 p;
    vec3 n;
    vec3 t;
    skin(p, n, t);
    gl_Position = gl_ModelViewProjectionMatrix * p;
    eye_position = (gl_ModelViewMatrix * p).xyz;
    eye_normal = gl_NormalMatrix * n;
    eye_tangent = gl_NormalMatrix * t;
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
}
)";

// The std::string around HEADER is what lets + join the pieces, as two plain literals cannot be
// added. The order matters too, since functions must be defined before main() calls them. Passing
// true adds the light model's ambient to that of light 0. The three lit programs share this text,
// so its varyings must keep the names and types declared in lit_fragment_head.
const std::string lit_vertex = std::string(HEADER) + skin_code + light_terms_code + model_vertex_common + R"(
void main()
{
    model_vertex();
    light_terms(true);
}
)";

// Leaves out light_terms_code because environment() reads no lighting. The vertex colour set in
// model_vertex() arrives there as gl_Color and tints the map. eye_tangent is written for both
// environment programs, though only the normal-mapped one reads it.
const std::string env_vertex = std::string(HEADER) + skin_code + model_vertex_common + R"(
void main()
{
    model_vertex();
}
)";

// Must stay above the three lit fragment strings: they copy it while being constructed, and
// objects in one source file are constructed in the order they are defined. The varyings come
// before fog_code and lit_fragment_code because the latter uses them.
const std::string lit_fragment_head = std::string(HEADER) + R"(
uniform sampler2D tex;
varying vec3 eye_position;
varying vec3 eye_normal;
varying vec3 eye_tangent;
varying vec4 diffuse;
varying vec4 ambient;
varying vec3 light_dir;
)" + fog_code + lit_fragment_code;

// Normalizes eye_normal again, since interpolating between vertices shortens it and would dim the
// middle of a triangle. Specular colour and shininess come from the fixed-function material, so
// the texture is the one sampler to set.
const std::string lit_fragment = lit_fragment_head + R"(
void main()
{
    vec4 texel = texture2D(tex, gl_TexCoord[0].st);
    gl_FragColor = lit(normalize(eye_normal), texel, gl_FrontMaterial.specular.rgb, gl_FrontMaterial.shininess);
}
)";

// Both maps are read with the same coordinates, so the normal map has to share the colour
// texture's layout. eye_tangent goes in without normalizing, because mapped_normal() does that
// after removing the part along the normal.
const std::string norm_lit_fragment = lit_fragment_head + R"(
uniform sampler2D nmap;
void main()
{
    vec3 n = mapped_normal(normalize(eye_normal), eye_tangent, texture2D(nmap, gl_TexCoord[0].st));
    vec4 texel = texture2D(tex, gl_TexCoord[0].st);
    gl_FragColor = lit(n, texel, gl_FrontMaterial.specular.rgb, gl_FrontMaterial.shininess);
}
)";

// A full-white specular alpha means "use the material's shininess".
const std::string norm_spec_lit_fragment = lit_fragment_head + R"(
uniform sampler2D nmap;
uniform sampler2D smap;
void main()
{
    vec3 n = mapped_normal(normalize(eye_normal), eye_tangent, texture2D(nmap, gl_TexCoord[0].st));
    vec4 s = texture2D(smap, gl_TexCoord[0].st);
    float shininess = s.a * 128.0 + 0.125;
    if (shininess >= 127.875)
        shininess = gl_FrontMaterial.shininess;
    gl_FragColor = lit(n, texture2D(tex, gl_TexCoord[0].st), s.rgb, shininess);
}
)";

// The result is the map times the vertex colour, with neither lighting nor fog. In environment() a
// reflection straight up has angle 0 and reads the centre (0.5, 0.5). A level one has angle pi/2
// and reads at distance 0.25, and one nearing straight down approaches 0.5, the edge of the
// texture.
const std::string env_fragment = std::string(HEADER) + env_fragment_code + R"(
void main()
{
    gl_FragColor = environment(normalize(eye_normal));
}
)";

// Repeats the steps of mapped_normal() instead of calling it, because that function shares a
// string with lit(), which would bring in the light varyings and fog(). A change to how normal
// maps are unpacked therefore has to be made in both places. env_fragment_code does not declare
// eye_tangent, so it is declared here.
const std::string norm_env_fragment = std::string(HEADER) + env_fragment_code + R"(
uniform sampler2D nmap;
varying vec3 eye_tangent;
void main()
{
    vec3 n = normalize(eye_normal);
    vec3 m = texture2D(nmap, gl_TexCoord[0].st).rgb * 2.0 - 1.0;
    vec3 t = normalize(eye_tangent - n * dot(n, eye_tangent));
    vec3 b = cross(n, t);
    gl_FragColor = environment(normalize(t * m.x + b * m.y + n * m.z));
}
)";

// Texture matrix 1 must be set before drawing: it turns the vertex position into the projective
// coordinates with which the fragment shader finds the ground normal under the decal. Texture
// matrix 0 is not applied, so the decal's own coordinates are used as given.
const std::string terrain_normals_vertex = std::string(HEADER) + R"(
void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_TexCoord[1] = gl_TextureMatrix[1] * gl_Vertex;
}
)";

// The decal normal is stored as x, z, y with x negated; it is turned by the
// decal's on-screen direction and then into the frame of the ground beneath.
const std::string terrain_normals_fragment = std::string(HEADER) + R"(
uniform sampler2D tex;
uniform sampler2D base;
void main()
{
    vec4 decal = texture2D(tex, gl_TexCoord[0].st);
    vec3 d = decal.rgb * 2.0 - 1.0;
    vec3 n = vec3(-d.x, d.z, d.y);
    vec2 ds = vec2(dFdx(gl_TexCoord[0].s), dFdy(gl_TexCoord[0].s));
    float len = length(ds);
    vec2 dir = len > 0.0 ? ds / len : vec2(1.0, 0.0);
    n = vec3(dir.x * n.x - dir.y * n.z, n.y, dir.y * n.x + dir.x * n.z);
    vec4 ground = texture2DProj(base, gl_TexCoord[1]);
    vec3 up;
    up.x = ground.r * 2.0 - 1.0;
    up.z = ground.b * 2.0 - 1.0;
    up.y = sqrt(max(0.0, 1.0 - up.x * up.x - up.z * up.z));
    vec3 x_axis = normalize(vec3(1.0, 0.0, 0.0) - up * up.x);
    vec3 z_axis = cross(x_axis, up);
    n = x_axis * n.x + up * n.y + z_axis * n.z;
    float h = length(n.xz);
    if (h > 126.0 / 128.0) {
        n.xz *= (126.0 / 128.0) / h;
        n.y = 0.0;
    }
    gl_FragColor = vec4((n.x + 1.0) * 0.5, ground.g, (n.z + 1.0) * 0.5, decal.a);
}
)";

// Passing false leaves out the light model's ambient, unlike the model programs. No normal is
// passed on, because the fragment shader takes it from the ground texture and turns it into eye
// space itself. ftransform() gives the same position as the fixed-function pipeline, so depths
// match between passes drawn either way with the same matrices.
const std::string terrain_vertex = std::string(HEADER) + light_terms_code + R"(
varying vec3 eye_position;
void main()
{
    gl_Position = ftransform();
    eye_position = (gl_ModelViewMatrix * gl_Vertex).xyz;
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    light_terms(false);
}
)";

// The ground normal texture: x and z in red and blue, the lit fraction in green.
const std::string terrain_fragment = std::string(HEADER) + R"(
uniform sampler2D tex;
uniform sampler2D nmap;
uniform sampler2D smap;
varying vec3 eye_position;
varying vec4 diffuse;
varying vec4 ambient;
varying vec3 light_dir;
)" + fog_code + R"(
void main()
{
    vec4 g = texture2D(nmap, gl_TexCoord[0].st);
    vec3 n;
    n.x = g.r * 2.0 - 1.0;
    n.z = g.b * 2.0 - 1.0;
    n.y = sqrt(max(0.0, 1.0 - n.x * n.x - n.z * n.z));
    n = normalize(gl_NormalMatrix * n);
    float lit_fraction = g.g;
    vec3 l = normalize(light_dir);
    float nl = dot(n, l);
    float rl = 0.0;
    if (nl < 0.0)
        nl = 0.0;
    else
        rl = max(dot(reflect(normalize(eye_position), n), l), 0.0);
    vec4 s = texture2D(smap, gl_TexCoord[0].st);
    vec4 colour = (ambient + diffuse * nl * lit_fraction) * texture2D(tex, gl_TexCoord[0].st);
    colour.rgb += s.r * lit_fraction * gl_LightSource[0].specular.rgb * pow(rl, s.g * 128.0 + 0.125);
    gl_FragColor = fog(colour, length(eye_position));
}
)";

// Holds pointers, so programs can share one text without copying it. Both are null for the
// fixed-function slot.
struct ProgramSource {
    const char *name;
    const std::string *vertex;
    const std::string *fragment;
};

// The position in this table is the slot number, so rows must stay in step with the slots callers
// use, and a new slot needs its own row.
const ProgramSource sources[program_count] = {
    {"fixed", nullptr, nullptr},
    {"lit", &lit_vertex, &lit_fragment},
    {"env", &env_vertex, &env_fragment},
    {"norm_lit", &lit_vertex, &norm_lit_fragment},
    {"norm_env", &env_vertex, &norm_env_fragment},
    {"norm_spec_lit", &lit_vertex, &norm_spec_lit_fragment},
    {"terrain_normals", &terrain_normals_vertex, &terrain_normals_fragment},
    {"terrain", &terrain_vertex, &terrain_fragment},
};

} // namespace

// Slot 0 is accepted here, unlike in the two source functions, because the fixed pipeline has a
// name but no text. A slot out of range gives an empty string rather than null.
const char *program_name(int slot)
{
    return slot >= 0 && slot < program_count ? sources[slot].name : "";
}

// Slot 0 is turned away because its pointer is null. The text belongs to a static string, so
// callers must not free it, and must not ask for it before this file's strings have been
// constructed.
const char *vertex_source(int slot)
{
    return slot > 0 && slot < program_count ? sources[slot].vertex->c_str() : "";
}

// Pairs with vertex_source() for the same slot: slots 1, 3 and 5 return the same vertex text but
// three different fragment texts.
const char *fragment_source(int slot)
{
    return slot > 0 && slot < program_count ? sources[slot].fragment->c_str() : "";
}
