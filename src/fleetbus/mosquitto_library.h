// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// libmosquitto, loaded when the first MQTT client starts rather than with
// the program: the library and the TLS libraries it brings would cost every
// start of the console a few milliseconds, and most consoles never attach
// to a broker. The functions keep the library's own names.

#include <QString>
#include <mosquitto.h>

#define NMS_MOSQUITTO_FUNCTIONS(X)          \
    X(mosquitto_lib_init)                   \
    X(mosquitto_new)                        \
    X(mosquitto_destroy)                    \
    X(mosquitto_int_option)                 \
    X(mosquitto_connect_v5_callback_set)    \
    X(mosquitto_disconnect_v5_callback_set) \
    X(mosquitto_message_v5_callback_set)    \
    X(mosquitto_publish_v5_callback_set)    \
    X(mosquitto_subscribe_v5_callback_set)  \
    X(mosquitto_username_pw_set)            \
    X(mosquitto_tls_set)                    \
    X(mosquitto_will_set_v5)                \
    X(mosquitto_connect_bind_async)         \
    X(mosquitto_reconnect_async)            \
    X(mosquitto_disconnect_v5)              \
    X(mosquitto_socket)                     \
    X(mosquitto_loop_read)                  \
    X(mosquitto_loop_write)                 \
    X(mosquitto_loop_misc)                  \
    X(mosquitto_want_write)                 \
    X(mosquitto_publish_v5)                 \
    X(mosquitto_subscribe_v5)               \
    X(mosquitto_property_add_int32)         \
    X(mosquitto_property_add_string)        \
    X(mosquitto_property_add_binary)        \
    X(mosquitto_property_read_int32)        \
    X(mosquitto_property_read_string)       \
    X(mosquitto_property_read_binary)       \
    X(mosquitto_property_free_all)          \
    X(mosquitto_strerror)                   \
    X(mosquitto_reason_string)

struct MosquittoLibrary {
#define NMS_MOSQUITTO_POINTER(name) decltype(&::name) name = nullptr;
    NMS_MOSQUITTO_FUNCTIONS(NMS_MOSQUITTO_POINTER)
#undef NMS_MOSQUITTO_POINTER
};

// The library, loaded and initialised on the first call from any thread;
// null when it cannot be loaded, with the reason in `error`.
const MosquittoLibrary* LoadMosquitto(QString& error);
