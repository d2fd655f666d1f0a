# Sends one PLAY AUDIO request to the drive service over its socket, as the
# player's CD layer does: python3 play_request.py SOCKET START COUNT (Red Book
# frames). Exits 1 when the drive refuses it.
import socket, struct, sys
path, start, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
msf = (start // 4500) << 16 | ((start % 4500) // 75) << 8 | start % 75
req = bytearray(22); req[0] = 22; req[2] = 132; req[13] = 1
req[14:18] = struct.pack('<I', msf); req[18:22] = struct.pack('<I', count)
payload = struct.pack('<HHHHBHH', 0x1510, 0, 3, 0, 0, len(req), 0) + bytes(req)
s = socket.socket(socket.AF_UNIX); s.connect(path)
s.sendall(b'KD\x01\x01' + struct.pack('<I', len(payload)) + payload)
answer = s.recv(4096)
status = answer[8 + 13 + 3] | answer[8 + 13 + 4] << 8
sys.exit(0 if status & 0x8000 == 0 else 1)
