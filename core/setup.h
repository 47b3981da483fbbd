// The bike setup block: the chosen bike, the rider's name, number and
// graphics, and every setup adjustment. It lives in the config file and can
// also be saved to and read from "@setups/" files. What the values do to a
// bike is the simulation's business; this is only their storage.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/setting.h"

struct DataStream;

inline constexpr const char *default_bike = "yz250f(2017)";

struct BikeSetup {
    // The choices are the bike catalogue's model names (set_bike_choices);
    // until they are known the wanted name is kept and selected later.
    ChoiceSetting bike{"Bike", {}, -1};
    std::string wanted_bike = default_bike;
    TextSetting name{"Name", "Joe Motocross", 63};
    TextSetting number{"Number", "999", 3};
    TextSetting rider_texture{"Rider Graphics", "", 1023};
    TextSetting head_texture{"Helmet Graphics", "", 1023};
    TextSetting bike_texture{"Bike Graphics", "", 1023};
    TextSetting wheel_texture{"Wheel Graphics", "", 1023};

    NumberSetting stability{"Stability", 100, 1, 0, 100};
    // The fifteen stability-derived settings; the constructor applies the
    // stability preset to them.
    NumberSetting leveling{"Leveling", 0, 1, 0, 100};
    NumberSetting roll_damping{"Roll Damping", 0, 1, 0, 100};
    NumberSetting roll_limit_angle{"Roll Limit Angle", 0, 1, 0, 180};
    NumberSetting roll_limit_factor{"Roll Limit Factor", 0, 1, 0, 64};
    NumberSetting steering_damping{"Steering Damping", 0, 1, 0, 100};
    NumberSetting steering_strength{"Steering Strength", 0, 1, 0, 100};
    NumberSetting max_steering_force{"Max Steering Force", 0, 5, 0, 1000};
    NumberSetting direct_steering{"Direct Steering", 0, 0.125, 0, 1};
    NumberSetting slow_damping_speed{"Slow Damping Speed", 0, 1, 0, 100};
    NumberSetting slow_damping_factor{"Slow Damping Factor", 1, 0.25, 1, 10};
    NumberSetting land_damping_falloff{"Landing Damping Falloff", 0, 0.0625, 0, 0.5};
    NumberSetting land_damping_factor{"Landing Damping Factor", 1, 0.25, 1, 3};
    NumberSetting full_lock_speed{"Full Lock Speed", 1, 1, 1, 100};
    NumberSetting restricted_lock_speed{"Restricted Lock Speed", 1, 1, 1, 100};
    NumberSetting restricted_lock{"Restricted Lock Angle", 0, 0.125, 0, 45};

    ChoiceSetting arcade{"Arcade Physics", {"No", "Yes"}, 1};
    ChoiceSetting front_brake{"Front Brake", {"Normal", "Antilock"}, 1};
    ChoiceSetting rear_brake{"Rear Brake", {"Normal", "Antilock"}, 0};
    ChoiceSetting stop_wheelies{"Stop Wheelies", {"No", "Yes", "Front Only"}, 1};
    ChoiceSetting auto_shift{"Automatic Shifting", {"No", "Yes"}, 1};
    ChoiceSetting auto_dab{"Dab When Stopped", {"No", "Yes"}, 1};
    ChoiceSetting auto_align{"Realign After Fall", {"No", "Yes"}, 1};
    ChoiceSetting sticky_dab{"Sticky Sit/Dab", {"No", "Yes"}, 0};
    ChoiceSetting reverse_steering{"Reversed Steering", {"No", "Yes"}, 1};
    ChoiceSetting lean_indicator{"Lean Indicator", {"No", "Yes"}, 1};

    NumberSetting auto_clutch_rpms{"Auto Clutch RPMs", 5000, 100, 0, 5000};
    NumberSetting brake_torque{"Braking Torque (Front)", 500, 10, 0, 500};
    NumberSetting rear_brake_torque{"Braking Torque (Rear)", 250, 10, 0, 500};
    NumberSetting max_dab_speed{"Max Dab Speed (MPH)", 60, 1, 5, 60};
    NumberSetting front_sprocket_adjustment{"Countershaft Sprocket", 0, 1, -2, 2};
    NumberSetting rear_sprocket_adjustment{"Rear Sprocket", 0, 1, -2, 2};
    NumberSetting fork_compression_adjustment{"Fork High Speed Compression Damping", 50, 1, 0, 100};
    NumberSetting fork_slow_compression_adjustment{"Fork Low Speed Compression Damping", 50, 1, 0, 100};
    NumberSetting fork_rebound_adjustment{"Fork High Speed Rebound Damping", 50, 1, 0, 100};
    NumberSetting fork_slow_rebound_adjustment{"Fork Low Speed Rebound Damping", 50, 1, 0, 100};
    NumberSetting fork_spring_rate_adjustment{"Fork Spring Rate", 50, 1, 0, 100};
    NumberSetting fork_preload_adjustment{"Fork Preload", 50, 1, 0, 100};
    NumberSetting fork_oil_level_adjustment{"Fork Oil Level", 50, 1, 0, 100};
    NumberSetting shock_compression_adjustment{"Shock High Speed Compression Damping", 75, 1, 0, 100};
    NumberSetting shock_slow_compression_adjustment{"Shock Low Speed Compression Damping", 50, 1, 0, 100};
    NumberSetting shock_rebound_adjustment{"Shock High Speed Rebound Damping", 75, 1, 0, 100};
    NumberSetting shock_slow_rebound_adjustment{"Shock Low Speed Rebound Damping", 50, 1, 0, 100};
    NumberSetting shock_spring_rate_adjustment{"Shock Spring Rate", 50, 1, 0, 100};
    NumberSetting shock_preload_adjustment{"Shock Preload", 50, 1, 0, 100};
    NumberSetting rider_yspring{"Rider Vertical Spring", 50, 1, 0, 100};
    NumberSetting rider_ydamping{"Rider Vertical Damping", 50, 1, 0, 100};
    NumberSetting rider_zspring{"Rider Forward Spring", 50, 1, 0, 100};
    NumberSetting rider_zdamping{"Rider Forward Damping", 50, 1, 0, 100};
    NumberSetting rider_mass_distribution{"Rider Mass Distribution", 0.33, 0.01, 0.33, 0.5};

    BikeSetup();
};

// Writes the fifteen stability-derived settings (leveling to restricted_lock)
// from a stability of 0..100, interpolating between the rows every 20.
void apply_stability_preset(BikeSetup &setup, double stability);
void apply_stability_preset(double stability); // the settings' own setup

// The bike catalogue's model names, in catalogue order; selects the wanted bike.
void set_bike_choices(BikeSetup &setup, const std::vector<std::string> &names);
// Maps the four old names without a year to their 2008 models, then selects
// the bike (or remembers it while the catalogue is not known yet). False when
// the catalogue is known and does not hold the name.
bool select_bike(BikeSetup &setup, std::string_view name);
const char *bike_name(const BikeSetup &setup);

// One key of the setup block; false when the key is not one of them.
bool read_setup_line(BikeSetup &setup, const char *key, const char *value);
bool read_setup_line(const char *key, const char *value); // the settings' own setup
void write_setup(const BikeSetup &setup, DataStream *stream);
void write_setup(DataStream *stream);
