/*
 * Turns the rows of the bike catalogue into complete model records and answers questions about
 * them. The first lookup builds the whole table once inside catalogue(), and later calls share it
 * unchanged, so the references and pointers handed out stay valid while the program runs. Each
 * record is layered: shared values first, then those of the engine class, then those of the row.
 * The spring, preload and oil functions at the end map a 0 to 1 setting onto a model's range and
 * convert the result to display units.
 */
#include "sim/bike_catalogue.h"

#include <algorithm>
#include <cstring>

#include "core/messages.h"
#include "sim/bike_catalogue_data.h"

namespace
{

// Zero in a row means "not given", so a row cannot set a real zero for the values that pass
// through here.
float or_default(float value, float fallback)
{
    return value != 0 ? value : fallback;
}

BikeModel assemble(const CatalogueRow &row)
{
    const EngineClass &c = engine_classes[row.engine_class];
    // Starts from a copy, so any field not assigned below keeps the shared value.
    BikeModel m = shared_bike;
    m.model_name = row.model_name;
    m.engine_kind = c.kind;
    m.frame_mass = row.frame_mass;
    m.rider_mass = c.rider_mass;
    m.engine_inertia = c.engine_inertia;
    m.clutch_stiffness = c.clutch_stiffness;
    m.clutch_damping = c.clutch_damping;
    m.primary_reduction = or_default(row.primary_reduction, c.primary_reduction);
    m.front_sprocket = or_default(row.front_sprocket, c.front_sprocket);
    m.rear_sprocket = or_default(row.rear_sprocket, c.rear_sprocket);
    std::copy_n(c.gear_ratios, max_gears, m.gear_ratios);
    m.shift_down_rpm = c.shift_down_rpm;
    m.shift_up_rpm = c.shift_up_rpm;
    m.limit_rpm = c.limit_rpm;
    for (int i = 0; i < 2; i++) {
        // Both ends of the range are scaled alike, so a setting of 0.5 still lands in the middle
        // of the scaled range.
        m.fork_spring_rate[i] = c.fork_spring_rate[i] * row.spring_scale;
        m.shock_spring_rate[i] = c.shock_spring_rate[i] * row.spring_scale;
    }
    // Scaling keeps each table's sign and peak position, so every model keeps
    // its class's limit speed.
    for (int i = 0; i < torque_table_size; i++) {
        m.closed_throttle_torque[i] = c.closed_throttle_torque[i] * row.torque_scale;
        m.full_throttle_torque[i] = c.full_throttle_torque[i] * row.torque_scale;
    }
    m.frame_model = row.frame_model;
    m.bike_texture = row.bike_texture;
    m.steering_model = row.steering_model;
    m.lower_fork_model = row.lower_fork_model;
    m.swingarm_model = row.swingarm_model;
    m.side_plates_model = row.side_plates_model;
    m.front_plate_model = row.front_plate_model;
    return m;
}

struct Catalogue {
    BikeModel records[80];
    int count;
};

const Catalogue &catalogue()
{
    static const Catalogue built = [] {
        Catalogue c{};
        // Rows beyond the 80 records are left out instead of being written past the array.
        c.count = std::min(catalogue_row_count, (int)(sizeof c.records / sizeof c.records[0]));
        for (int i = 0; i < c.count; i++)
            c.records[i] = assemble(catalogue_rows[i]);
        return c;
    }();
    return built;
}

float clamp01(float p)
{
    return std::clamp(p, 0.0f, 1.0f);
}

// For the range 2 to 6, p = 0.25 gives 2 + 0.25 * 4 = 3, and p = 1.5 is clamped to 1 and gives 6.
float between(const float range[2], float p)
{
    return range[0] + clamp01(p) * (range[1] - range[0]);
}

} // namespace

int bike_model_count()
{
    return catalogue().count;
}

// An index outside the table gives the nearest end: -1 the first model, a too large one the last.
// The table must hold at least one record, or the clamp's bounds would cross.
const BikeModel &bike_model_at(int index)
{
    const Catalogue &c = catalogue();
    return c.records[std::clamp(index, 0, c.count - 1)];
}

// Returns null without a message when nothing matches, unlike model_for_bike. For a repeated name
// this gives the first record.
const BikeModel *find_model(const char *name)
{
    if (!name)
        return nullptr;
    const Catalogue &c = catalogue();
    for (int i = 0; i < c.count; i++)
        if (strcmp(c.records[i].model_name, name) == 0)
            return &c.records[i];
    return nullptr;
}

const BikeModel &model_for_bike(const char *name)
{
    const Catalogue &c = catalogue();
    const char *requested = name ? name : "";
    const BikeModel *match = nullptr;
    // The loop runs on after a match, so the last record with a repeated name wins.
    for (int i = 0; i < c.count; i++)
        if (strcmp(c.records[i].model_name, requested) == 0)
            match = &c.records[i];
    if (match)
        return *match;

    // An unknown name containing "125" gets the first model whose name contains "125"; any other
    // gets the first with "250f". If no name contains the pattern, record 0 stays chosen.
    const char *pattern = strstr(requested, "125") ? "125" : "250f";
    const BikeModel *chosen = &c.records[0];
    for (int i = 0; i < c.count; i++) {
        if (strstr(c.records[i].model_name, pattern)) {
            chosen = &c.records[i];
            break;
        }
    }
    show_message("bike info for '%.20s' not found using '%.20s' instead", requested, chosen->model_name);
    return *chosen;
}

const char *engine_kind(const BikeModel &model)
{
    return model.engine_kind;
}

// Counts up to the first ratio that is not positive, so ratios of 2.0, 1.5, 1.2, 0 give 3.
int gear_count(const BikeModel &model)
{
    int n = 0;
    while (n < max_gears && model.gear_ratios[n] > 0)
        n++;
    return n;
}

float fork_spring_kg_per_mm(const BikeModel &model, float p)
{
    // Half the shock's factor: the fork's rate is shared by two springs.
    return between(model.fork_spring_rate, p) * 0.00074408197f;
}

float shock_spring_kg_per_mm(const BikeModel &model, float p)
{
    // A rate of 300 comes out as about 0.446 here, and as about 0.223 with the fork's factor.
    return between(model.shock_spring_rate, p) * 0.0014881639f;
}

float fork_preload_mm(const BikeModel &model, float p)
{
    // There are 304.8 millimetres in a foot, so 0.25 becomes 76.2.
    return between(model.fork_preload, p) * 304.8f;
}

float fork_oil_level_mm(const BikeModel &model, float p)
{
    return between(model.fork_oil_level, p) * 304.8f;
}

float shock_preload_mm(const BikeModel &model, float p)
{
    return between(model.shock_preload, p) * 304.8f;
}
