/*
 * Builds this application's packets, putting an empty object in place of fields that are not one,
 * and describes a packet without its values.
 */
#include "data/socket/packet.h"

Packet Packet::createPacket(core::Json fields, int command)
{
    Packet packet;
    packet.version = kVersion;
    packet.command = command;
    packet.fields = fields.is_object() ? std::move(fields) : core::Json::object();
    return packet;
}

QString Packet::toString() const
{
    return QStringLiteral("Packet{version: %1, command: %2, fieldCount: %3}").arg(version).arg(command).arg(fieldCount());
}
