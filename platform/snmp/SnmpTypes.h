#pragma once
// The SNMP extension agent's data, in place of the Windows SNMP structures:
// object identifiers as vectors of sub-identifiers, values tagged with their
// ASN.1 type, variable bindings and their lists. Each owns its storage, so
// freeing is clearing.

#include <cstdint>
#include <vector>

namespace platform::snmp {

using ObjectIdentifier = std::vector<std::uint32_t>;

inline constexpr std::uint8_t kAsnInteger = 0x02;    // ASN_INTEGER
inline constexpr std::uint8_t kAsnNull = 0x05;       // ASN_NULL
inline constexpr std::uint8_t kAsnIpAddress = 0x40;  // ASN_IPADDRESS

inline constexpr std::uint8_t kSnmpRequestGet = 0xA0;      // SNMP_PDU_GET
inline constexpr std::uint8_t kSnmpRequestGetNext = 0xA1;  // SNMP_PDU_GETNEXT

inline constexpr std::int32_t kSnmpErrorNoError = 0;       // SNMP_ERRORSTATUS_NOERROR
inline constexpr std::int32_t kSnmpErrorNoSuchName = 2;    // SNMP_ERRORSTATUS_NOSUCHNAME
inline constexpr std::int32_t kSnmpErrorGenErr = 5;        // SNMP_ERRORSTATUS_GENERR

struct AsnValue
{
    std::uint8_t type = kAsnNull;
    std::int32_t integer = 0;           // kAsnInteger
    std::vector<std::uint8_t> bytes;    // kAsnIpAddress: the four address bytes
};

struct SnmpVarBind
{
    ObjectIdentifier name;
    AsnValue value;
};

using SnmpVarBindList = std::vector<SnmpVarBind>;

}  // namespace platform::snmp
