#include "sim/rider_setup.h"

#include <cstring>
#include <sstream>

#include "core/setup.h"

static float number(const NumberSetting &s)
{
    return static_cast<float>(s.value);
}

// "Yes" and "Antilock" are the second choice of their lists.
static int yes(const ChoiceSetting &s)
{
    return s.index == 1 ? 1 : 0;
}

SetupValues setup_values_from(const BikeSetup &s)
{
    SetupValues v{};
    v.leveling = number(s.leveling);
    v.roll_damping = number(s.roll_damping);
    v.roll_limit_angle = number(s.roll_limit_angle);
    v.roll_limit_factor = number(s.roll_limit_factor);
    v.steering_damping = number(s.steering_damping);
    v.steering_strength = number(s.steering_strength);
    v.max_steering_force = number(s.max_steering_force);
    v.arcade = yes(s.arcade);
    v.front_antilock = yes(s.front_brake);
    v.rear_antilock = yes(s.rear_brake);
    static const int wheelie_bits[] = {0, 3, 2}; // "No", "Yes", "Front Only"
    v.stop_wheelies = s.stop_wheelies.index >= 0 && s.stop_wheelies.index < 3 ? wheelie_bits[s.stop_wheelies.index] : 0;
    v.auto_shift = yes(s.auto_shift);
    v.auto_dab = yes(s.auto_dab);
    v.auto_align = yes(s.auto_align);
    v.direct_steering = number(s.direct_steering);
    v.slow_damping_speed = number(s.slow_damping_speed);
    v.slow_damping_factor = number(s.slow_damping_factor);
    v.land_damping_falloff = number(s.land_damping_falloff);
    v.land_damping_factor = number(s.land_damping_factor);
    v.full_lock_speed = number(s.full_lock_speed);
    v.restricted_lock_speed = number(s.restricted_lock_speed);
    v.restricted_lock = number(s.restricted_lock);
    v.auto_clutch_rpms = number(s.auto_clutch_rpms);
    v.brake_torque = number(s.brake_torque);
    v.rear_brake_torque = number(s.rear_brake_torque);
    v.max_dab_speed = number(s.max_dab_speed);
    v.front_sprocket_adjustment = number(s.front_sprocket_adjustment);
    v.rear_sprocket_adjustment = number(s.rear_sprocket_adjustment);
    v.fork_compression = number(s.fork_compression_adjustment);
    v.fork_slow_compression = number(s.fork_slow_compression_adjustment);
    v.fork_rebound = number(s.fork_rebound_adjustment);
    v.fork_slow_rebound = number(s.fork_slow_rebound_adjustment);
    v.fork_spring_rate = number(s.fork_spring_rate_adjustment);
    v.fork_preload = number(s.fork_preload_adjustment);
    v.fork_oil_level = number(s.fork_oil_level_adjustment);
    v.shock_compression = number(s.shock_compression_adjustment);
    v.shock_slow_compression = number(s.shock_slow_compression_adjustment);
    v.shock_rebound = number(s.shock_rebound_adjustment);
    v.shock_slow_rebound = number(s.shock_slow_rebound_adjustment);
    v.shock_spring_rate = number(s.shock_spring_rate_adjustment);
    v.shock_preload = number(s.shock_preload_adjustment);
    v.rider_yspring = number(s.rider_yspring);
    v.rider_zspring = number(s.rider_zspring);
    v.rider_ydamping = number(s.rider_ydamping);
    v.rider_zdamping = number(s.rider_zdamping);
    v.rider_mass_distribution = number(s.rider_mass_distribution);
    return v;
}

void read_setup_text(BikeSetup &setup, const char *text, std::string *unknown)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (!read_setup_line(setup, key.c_str(), value.c_str()) && unknown)
            *unknown += key + "\n";
    }
}
