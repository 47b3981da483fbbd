// The seven shader programs of the renderer and the per-draw state they take.
// Slot 0 stands for fixed-function drawing. The model programs skin the
// rider on the GPU; each is also built a second time without the skinning
// (its "rigid" variant), which the bike's parts and the statues are drawn
// with: a software driver runs the skinning loop for every vertex whether
// or not the part has bones.
#pragma once

inline constexpr int program_count = 8;
inline constexpr int max_bones = 10;

enum ProgramSlot {
    program_fixed = 0,
    program_lit = 1,
    program_env = 2,
    program_norm_lit = 3,
    program_norm_env = 4,
    program_norm_spec_lit = 5,
    program_terrain_normals = 6,
    program_terrain = 7,
};

struct ShaderProgram {
    unsigned program = 0;
    unsigned vertex_shader = 0;
    unsigned fragment_shader = 0;
    int nbones_location = -1; // -1: not looked up yet
    int bone_c_location = -1;
    int bone_t_location = -1;
    int bone_r_location = -1;
    int envmat_location = -1;
    bool looked_up = false;
    bool envmat_looked_up = false;
};

struct ShaderState {
    ShaderProgram programs[program_count];
    ShaderProgram rigid[program_count]; // program 0 where a slot has no rigid variant
    int current;                        // 0 = fixed function
    bool skinning;                      // the current slot's skinning program is bound, not its rigid one
    int switches;                       // program changes, for the render statistics
    bool built;
};
extern ShaderState shader_state;

// Compiles and links all seven; on any failure deletes what was built and
// returns false. Info logs go to the log.
bool build_programs();
void delete_programs();
// Does nothing for n outside 0..7 or the current program. A slot with a
// rigid variant starts with it bound.
void select_program(int n);
// Binds the current slot's skinning program (on) or its rigid variant (off),
// where it has one.
void select_skinning(bool on);
// centres and translations are count 3-vectors, rotations count 3x3 matrices
// (row major), for the current slot's skinning program, which this binds.
// Ignored when no program is current; count is capped at max_bones.
void set_bones(int count, const float *centres, const float *translations, const float *rotations);
// A 3x3 rotation (row major), given transposed to the environment programs.
void set_environment_matrix(const float *rotation);

// The source texts, for tests and tools.
const char *program_name(int slot);
const char *vertex_source(int slot);
const char *fragment_source(int slot);
// The last build's info logs of one program (empty when the driver said nothing).
const char *program_log(int slot);
