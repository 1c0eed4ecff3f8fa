// Placeholder entry: proves the page loads from the embedded table.
document.getElementById('app').textContent = 'Jottique';
