#!/usr/bin/python3
"""A stand-in phone speaking KDE Connect's LAN protocol (version 7) on loopback.

Connects to kdeconnectd's TCP port, sends its identity in clear, becomes the
TLS server (the daemon, which accepted the connection, is the TLS client),
asks to pair, and once paired sends the battery levels it reads from standard
input, one "LEVEL CHARGING" line each (CHARGING 0 or 1). Prints "paired" when
the daemon accepted.

Usage: phone.py PORT DEVICE_ID WORK_DIR
"""

import datetime
import json
import os
import socket
import ssl
import sys
import threading
import time

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID


def packet(kind, body):
    return (json.dumps({'id': int(time.time() * 1000), 'type': kind, 'body': body}) + '\n').encode()


def certificate(device_id, folder):
    """A self-signed certificate whose common name is the device id."""
    key = ec.generate_private_key(ec.SECP256R1())
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, device_id),
                      x509.NameAttribute(NameOID.ORGANIZATION_NAME, 'KDE'),
                      x509.NameAttribute(NameOID.ORGANIZATIONAL_UNIT_NAME, 'Kde connect')])
    now = datetime.datetime.now(datetime.timezone.utc)
    cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
            .serial_number(1).not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=3650)).sign(key, hashes.SHA256()))
    cert_path = os.path.join(folder, 'phone-cert.pem')
    key_path = os.path.join(folder, 'phone-key.pem')
    with open(cert_path, 'wb') as out:
        out.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(key_path, 'wb') as out:
        out.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                    serialization.NoEncryption()))
    return cert_path, key_path


def main():
    port, device_id, folder = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    cert_path, key_path = certificate(device_id, folder)
    raw = socket.create_connection(('127.0.0.1', port), timeout=30)
    raw.sendall(packet('kdeconnect.identity', {
        'deviceId': device_id,
        'deviceName': 'Stand-in Phone',
        'deviceType': 'phone',
        'protocolVersion': 7,
        'incomingCapabilities': ['kdeconnect.battery', 'kdeconnect.battery.request'],
        'outgoingCapabilities': ['kdeconnect.battery', 'kdeconnect.battery.request'],
        'tcpPort': 1716,
    }))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert_path, key_path)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE  # the daemon's certificate is not checked
    link = context.wrap_socket(raw, server_side=True)
    link.settimeout(None)
    link.sendall(packet('kdeconnect.pair', {'pair': True}))

    paired = threading.Event()

    def read():
        buffer = b''
        while True:
            chunk = link.recv(65536)
            if not chunk:
                os._exit(0)
            buffer += chunk
            while b'\n' in buffer:
                line, buffer = buffer.split(b'\n', 1)
                if not line.strip():
                    continue
                message = json.loads(line)
                if message.get('type') == 'kdeconnect.pair' and message['body'].get('pair'):
                    paired.set()
                    print('paired', flush=True)

    threading.Thread(target=read, daemon=True).start()
    paired.wait()
    for line in sys.stdin:
        level, charging = line.split()
        link.sendall(packet('kdeconnect.battery', {
            'currentCharge': int(level), 'isCharging': charging == '1', 'thresholdEvent': 0}))
        print('sent', level, flush=True)


if __name__ == '__main__':
    main()
